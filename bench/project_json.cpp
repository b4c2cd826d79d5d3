// kx-bench-deps: kx_project
// Reading and writing a project's element list through the records, next to plain JSON parsing and
// printing of the same text: the difference is what the field tables cost on top of the decoder.
#include <benchmark/benchmark.h>

#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"

namespace {

QString elementListText(int count) {
    QList<kx::ElementBean> list;
    for (int i = 0; i < count; ++i) {
        kx::ElementBean bean;
        bean.mtype = kx::ElementBean::kRectangle;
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

}  // namespace

BENCHMARK(ElementListReadRecords)->Arg(1000);
BENCHMARK(ElementListReadPlainJson)->Arg(1000);
BENCHMARK(ElementListWriteRecords)->Arg(1000);
BENCHMARK(ElementListWritePlainJson)->Arg(1000);
BENCHMARK_MAIN();
