#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

// A picture drawn as text rows: '#' opaque black, '.' transparent, 'w' opaque white, digits 0..9
// opaque grey (digit x 25).
inline std::vector<uint8_t> pictureFromRows(std::initializer_list<std::string> rows) {
    std::vector<uint8_t> px;
    for (const std::string& row : rows) {
        for (char c : row) {
            if (c == '#') {
                px.insert(px.end(), {0, 0, 0, 255});
            } else if (c == 'w') {
                px.insert(px.end(), {255, 255, 255, 255});
            } else if (c >= '0' && c <= '9') {
                const uint8_t v = static_cast<uint8_t>((c - '0') * 25);
                px.insert(px.end(), {v, v, v, 255});
            } else {
                px.insert(px.end(), {0, 0, 0, 0});
            }
        }
    }
    return px;
}

inline std::vector<uint8_t> uniformPicture(uint32_t width, uint32_t height,
                                           std::initializer_list<uint8_t> rgba) {
    std::vector<uint8_t> px;
    px.reserve(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) px.insert(px.end(), rgba);
    return px;
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

// A folder of this test process, so parallel runs of the suites (plain and sanitizer builds) never
// share files.
inline std::filesystem::path testFolder(const std::string& name) {
    const auto dir = std::filesystem::path(testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
