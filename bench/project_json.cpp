// kx-bench-deps: kx_project
// Reading and writing a project's element list through the records, next to plain JSON parsing and
// printing of the same text: the difference is what the field tables cost on top of the decoder. One
// element with many unknown keys, read at two sizes next to the library's own unordered decoding,
// shows whether reading stays linear in the number of keys.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"

namespace {

QString elementListText(int count) {
    QList<kx::ElementBean> list;
    for (int i = 0; i < count; ++i) {
        kx::ElementBean bean;
        bean.mtype = kx::ElementKind::rectangle;
        bean.left = i * 1.5;
        bean.top = i * 0.5;
        bean.width = 10.0;
        bean.height = 10.0;
        bean.name = QStringLiteral("Shape");
        list.append(bean);
    }
    return kx::BeanJson::listToJsonText(list);
}

void ElementListReadRecords(benchmark::State& state) {
    const QString text = elementListText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kx::BeanJson::listFromJsonText<kx::ElementBean>(text));
    }
}

void ElementListReadPlainJson(benchmark::State& state) {
    const QString text = elementListText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kx::BeanJson::parse(text, "bench"));
    }
}

void ElementListWriteRecords(benchmark::State& state) {
    const QList<kx::ElementBean> list =
        kx::BeanJson::listFromJsonText<kx::ElementBean>(elementListText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kx::BeanJson::listToJsonText(list));
    }
}

void ElementListWritePlainJson(benchmark::State& state) {
    const kx::Json json = kx::BeanJson::parse(elementListText(static_cast<int>(state.range(0))), "bench");
    for (auto _ : state) {
        benchmark::DoNotOptimize(kx::BeanJson::toJsonString(json));
    }
}

QByteArray elementWithUnknownKeys(int count) {
    kx::Json json = kx::ElementBean().toJson();
    std::string text = kx::BeanJson::toJsonBytes(json).toStdString();
    text.resize(text.size() - 2);  // the closing line break and brace
    for (int i = 0; i < count; ++i) text += ",\n  \"unknown" + std::to_string(i) + "\": " + std::to_string(i);
    text += "\n}";
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void ManyUnknownKeysReadRecord(benchmark::State& state) {
    const QByteArray text = elementWithUnknownKeys(static_cast<int>(state.range(0)));
    if (kx::ElementBean::fromJson(kx::BeanJson::parse(text, "bench")).mtype != -1) std::abort();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kx::ElementBean::fromJson(kx::BeanJson::parse(text, "bench")));
    }
    state.SetComplexityN(state.range(0));
}

void ManyUnknownKeysParseUnordered(benchmark::State& state) {
    const QByteArray text = elementWithUnknownKeys(static_cast<int>(state.range(0)));
    const size_t keys = kx::ElementBean().toJson().size() + static_cast<size_t>(state.range(0));
    if (nlohmann::json::parse(text.begin(), text.end()).size() != keys) std::abort();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(text.begin(), text.end()));
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(ManyUnknownKeysReadRecord)->RangeMultiplier(2)->Range(20000, 160000)->Complexity();
BENCHMARK(ManyUnknownKeysParseUnordered)->RangeMultiplier(2)->Range(20000, 160000)->Complexity();
BENCHMARK(ElementListReadRecords)->Arg(1000);
BENCHMARK(ElementListReadPlainJson)->Arg(1000);
BENCHMARK(ElementListWriteRecords)->Arg(1000);
BENCHMARK(ElementListWritePlainJson)->Arg(1000);
BENCHMARK_MAIN();
