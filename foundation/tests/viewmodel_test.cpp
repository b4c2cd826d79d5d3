/*
 * Exercises view model lookup through the widget tree and the notifications LiveData sends. The
 * lookup tests register a factory or hand over instances, wrap a widget as provider or scope, then
 * ask from that widget or a descendant and compare pointers or exception text. The LiveData tests
 * record or count callbacks around setValue, where a change of value gives two rounds and an equal
 * value gives one. Expected counts further down follow from that rule.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/error/r_exception.h"
#include "foundation/viewmodel/live_data.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "test_support/test_app.h"

using namespace kx;

namespace {

struct DeviceModel : ViewModel {
    // Static, so it keeps counting across tests; a test that checks it has to reset it first.
    static inline int created = 0;
    DeviceModel() { ++created; }
};
// Must stay unregistered in this test program, because the failure test depends on its lookup
// being refused.
struct NeverRegisteredModel : ViewModel {};
struct ListedModel : ViewModel {};

class ViewModels : public ::testing::Test {
protected:
    // Qt aborts when a QWidget is built before the application object exists.
    void SetUp() override { test::ensureApp(); }
};

}  // namespace

TEST_F(ViewModels, ScreensBelowTheGlobalScopeShareOneInstance) {
    DeviceModel::created = 0;
    registerGlobalViewModel<DeviceModel>();
    QWidget root;
    ViewModelWidgetEx::wrapGlobalViewModelProvider(&root);
    auto* pageA = new QWidget(&root);
    // One level deeper than pageA, so the lookup has to climb past the immediate parent.
    auto* pageB = new QWidget(new QWidget(&root));

    auto a = getViewModel<DeviceModel>(pageA);
    auto b = getViewModel<DeviceModel>(pageB);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(DeviceModel::created, 1);
}

TEST_F(ViewModels, APageScopeHasItsOwnInstanceThatGoesWithThePage) {
    registerGlobalViewModel<DeviceModel>();
    QWidget root;
    ViewModelWidgetEx::wrapGlobalViewModelProvider(&root);
    auto global = getViewModel<DeviceModel>(&root);

    auto* page = ViewModelWidgetEx::wrapViewModelScope(new QWidget(&root));
    // Held weakly, because a shared_ptr here would keep the model alive and expired() would stay
    // false after the page is deleted.
    std::weak_ptr<DeviceModel> local = getViewModel<DeviceModel>(page);
    EXPECT_NE(local.lock(), global);
    delete page;
    EXPECT_TRUE(local.expired());
}

TEST_F(ViewModels, UnknownTypesFailWithTheFactorysMessage) {
    QWidget global;
    ViewModelWidgetEx::wrapGlobalViewModelProvider(&global);
    // Has no parent, so a lookup from here cannot reach the global provider above, and the message
    // lacks the registration hint.
    QWidget listed;
    ViewModelWidgetEx::wrapViewModelListProvider(&listed, {std::make_shared<ListedModel>()});

    try {
        getViewModel<NeverRegisteredModel>(&global);
        FAIL() << "no exception";
    } catch (const RException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown ViewModel type:NeverRegisteredModel, "
                                              "请调用[registerGlobalViewModel]注册:NeverRegisteredModel"));
    }
    try {
        getViewModel<NeverRegisteredModel>(&listed);
        FAIL() << "no exception";
    } catch (const RException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown ViewModel type:NeverRegisteredModel"));
    }
    EXPECT_TRUE(getViewModel<ListedModel>(&listed));
}

TEST_F(ViewModels, StoreKeysAreAColonAndTheBareClassName) {
    // DeviceModel sits in an unnamed namespace, so this also shows that qualifiers are dropped
    // from the key.
    EXPECT_EQ(ViewModelStore::keyOf(viewModelTypeName<DeviceModel>()), QStringLiteral(":DeviceModel"));
}

TEST(LiveData, SettingAValueTellsObserversOnceWhenSameAndTwiceWhenDifferent) {
    auto data = vmData<int>();
    std::vector<std::optional<int>> seen;
    data.observe([&](const std::optional<int>& v) { seen.push_back(v); });

    data.setValue(1);
    // The data starts empty, so the first round carries nullopt and the second carries 1.
    EXPECT_EQ(seen, (std::vector<std::optional<int>>{std::nullopt, 1}));
    seen.clear();
    data.setValue(1);
    EXPECT_EQ(seen, (std::vector<std::optional<int>>{1}));
    seen.clear();
    data.setValue(2);
    EXPECT_EQ(seen, (std::vector<std::optional<int>>{1, 2})) << "first the old value, then the new one";
}

TEST(LiveData, ObjectsAreComparedByIdentity) {
    struct Device {
        int id;
    };
    auto data = vmData<std::shared_ptr<Device>>();
    auto device = std::make_shared<Device>(Device{7});
    int calls = 0;
    data.setValue(device);
    // Observing after the first setValue keeps that change out of the count, and observe itself
    // does not call back.
    data.observe([&](const auto&) { ++calls; });
    data.setValue(device);
    EXPECT_EQ(calls, 1);
    // Same id but another pointer, so it counts as a change: 1 call so far plus 2 rounds gives 3.
    data.setValue(std::make_shared<Device>(Device{7}));
    EXPECT_EQ(calls, 3);
}

TEST(LiveData, AThrowingObserverDoesNotStopTheOthers) {
    auto data = vmData<int>();
    int before = 0, after = 0;
    data.observe([&](const auto&) { ++before; });
    data.observe([](const auto&) { throw std::runtime_error("observer failed"); });
    data.observe([&](const auto&) { ++after; });
    EXPECT_NO_THROW(data.setValue(3));
    EXPECT_EQ(before, 2);
    // Registered after the throwing observer, so it reaches 2 only if the exception is contained
    // in both rounds.
    EXPECT_EQ(after, 2);
}

TEST(LiveData, ObserversMayRemoveThemselvesWhileBeingTold) {
    auto data = vmData<int>();
    int calls = 0;
    // Declared before the lambda, which reads it by reference when called; by then observe has
    // returned the real id.
    LiveData<int>::ObserverId id = 0;
    id = data.observe([&](const auto&) {
        ++calls;
        data.removeObserver(id);
    });
    int other = 0;
    data.observe([&](const auto&) { ++other; });
    data.setValue(5);
    // The removal happens in the round for the old, empty value, so the round for 5 skips this
    // observer while the other one gets both.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(other, 2);
}

TEST_F(ViewModels, ABoundWidgetSeesTheCurrentValueAtOnceAndStopsWhenDestroyed) {
    auto data = vmData<QString>();
    data.setValue(QStringLiteral("v"));
    std::vector<QString> shown;
    {
        QWidget label;
        data.bind(&label, [&](const std::optional<QString>& v) { shown.push_back(v.value_or(QString())); });
        // Unlike observe, bind delivers the current value immediately, and just once.
        EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("v")});
        data.setValue(QStringLiteral("w"));
        EXPECT_EQ(shown.back(), QStringLiteral("w"));
        EXPECT_EQ(data.observerCount(), 1);
    }
    EXPECT_EQ(data.observerCount(), 0);
    const auto count = shown.size();
    data.setValue(QStringLiteral("x"));
    EXPECT_EQ(shown.size(), count);
}
