// Large drawings shared by the benches: a raster job as G-code and an SVG of many small paths.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kxbench {

// About 50 MB of engraver raster output as image converters write it: one G1 a pixel at 0.1 mm, the
// power following the picture's grey (here a shaded disc with rings and a square hole on a white
// ground) and S0 over white, a G0 back to the start of every row.
inline const std::string& rasterGCode() {
    static const std::string text = [] {
        std::string out = "G90\nG21\nM4\n";
        out.reserve(52u << 20);
        char line[64];
        constexpr int columns = 600;
        for (int row = 0; out.size() < (50u << 20); ++row) {
            std::snprintf(line, sizeof line, "G0X0Y%.1f\n", row * 0.1);
            out += line;
            const double y = (row % 600) - 300.0;
            for (int col = 1; col <= columns; ++col) {
                const double x = col - 300.0;
                const double r = std::sqrt(x * x + y * y);
                int power = 0;
                if (r < 280 && !(std::fabs(x) < 60 && std::fabs(y) < 60))
                    power = 1 + int(500 + 400 * std::sin(r / 9.0)) / 10 * 10;
                std::snprintf(line, sizeof line, "G1X%.1fS%d\n", col * 0.1, power);
                out += line;
            }
        }
        out += "M5\n";
        return out;
    }();
    return text;
}

// An SVG of the given number of small closed paths, 400 to a row, over a square of sizeMm.
inline void writeSvg(const std::filesystem::path& path, int paths, int sizeMm = 80) {
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << sizeMm << "mm\" height=\"" << sizeMm
        << "mm\" viewBox=\"0 0 2000 2000\">\n";
    for (int i = 0; i < paths; ++i) {
        const int x = (i % 400) * 5;
        const int y = (i / 400) * 4 % 2000;
        out << "<path d=\"M" << x << ' ' << y << " L" << x + 1.62 << ' ' << y + 0.6 << " L" << x + 3.25 << ' '
            << y + 0.29 << " L" << x + 2.68 << ' ' << y + 1.46 << " L" << x + 0.29 << ' ' << y + 2.03 << " C"
            << x + 1 << ' ' << y + 2 << ' ' << x + 3 << ' ' << y + 1 << ' ' << x + 4 << ' ' << y + 3
            << " Z\" fill=\"none\" stroke=\"black\"/>\n";
    }
    out << "</svg>\n";
}

}  // namespace kxbench
