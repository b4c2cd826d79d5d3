// Which members of a run changed since its picture was drawn, and which runs each element belongs
// to: an older picture of a run serves until the new one is ready, moved along or with the changed
// members' places left out and drawn over it.
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "canvas/element/element_group_painter.h"
#include "canvas/manager/element_members.h"
#include "canvas/manager/element_picture_cache.h"
#include "canvas/manager/element_select_component.h"
#include "foundation/util/kind_cast.h"

namespace kx {

namespace {

// An older picture of a run serves with the places of at most this many changed members left out:
// more and drawing them costs what drawing the run does.
constexpr size_t maxRunHoles = 256;
// A run or a group forgets which members changed beyond this many changes, or beyond two changes a
// member; its older pictures then no longer serve. Held until a new picture is in, they would
// otherwise pile up over every arrow key pressed on a large group meanwhile.
constexpr size_t maxTouches = 1 << 19;
// A list of changes from this room on is kept for the next that outgrows its own.
constexpr size_t kSpareTouchesFrom = 1 << 16;

}  // namespace

void ElementMembers::appendSingleElements(const ElementPainter& element,
                                          std::vector<const ElementPainter*>& out) {
    const ElementList* members = element.groupMembers();
    if (!members) {
        out.push_back(&element);
        return;
    }
    for (const auto& member : *members) appendSingleElements(*member, out);
}

void ElementMembers::appendGroups(const ElementPainter& element, std::vector<const ElementPainter*>& out) {
    const ElementList* members = element.groupMembers();
    if (!members) return;
    if (!kindCast<const ElementSelectComponent>(&element)) out.push_back(&element);
    for (const auto& member : *members) appendGroups(*member, out);
}

void ElementPictureCache::touch(Entry& entry, const ElementPainter* member,
                                const std::optional<QPointF>& shift,
                                const std::shared_ptr<const QTransform>& mapped) {
    // No picture to mend, and none on its way.
    if (!entry.shown && entry.phase == Phase::idle) return;
    const size_t most = std::min(maxTouches, 2 * entry.members.size() + maxRunHoles);
    // Only a run's picture is shown through its members' changes; a group's follows its own frame.
    if (entry.touched.size() >= most && !(entry.run && foldTouches(entry) && entry.touched.size() < most)) {
        // Its room is kept: the next changes would fill as many again, a large block at each step.
        entry.touched.clear();
        entry.untrackedBefore = entry.version + 1;
        return;
    }
    // A large list full: the spare's room, where it has more, spares the fresh pages of a larger block.
    if (entry.touched.size() == entry.touched.capacity() && entry.touched.size() >= kSpareTouchesFrom / 2 &&
        spareTouched_.capacity() > entry.touched.size()) {
        spareTouched_.insert(spareTouched_.end(), std::make_move_iterator(entry.touched.begin()),
                             std::make_move_iterator(entry.touched.end()));
        entry.touched.swap(spareTouched_);
        spareTouched_ = {};
    }
    entry.touched.push_back(Touch{entry.version, const_cast<ElementPainter*>(member)->weak_from_this(),
                                  MemberChange{member, shift, mapped}});
}

void ElementPictureCache::letGoOfTouches(Touches& touched) {
    if (touched.capacity() >= kSpareTouchesFrom && touched.capacity() > spareTouched_.capacity()) {
        touched.clear();
        spareTouched_ = std::move(touched);
        touched = {};
        return;
    }
    touched.shrink_to_fit();
}

bool ElementPictureCache::foldTouches(Entry& entry) {
    // The newest picture that may show: the one shown, or the one being made.
    quint64 newest = entry.shown ? entry.shown->version : 0;
    if (entry.phase != Phase::idle) newest = std::max(newest, entry.jobVersion);
    const auto first = std::find_if(entry.touched.begin(), entry.touched.end(),
                                    [&](const Touch& touch) { return touch.version > newest; });
    // In the spare's room: a large run folds tens of thousands of changes every other step of a
    // gesture, and a fresh block each time spent most of the fold faulting its pages in.
    Touches since = std::move(spareTouched_);
    spareTouched_ = {};
    since.assign(std::make_move_iterator(first), std::make_move_iterator(entry.touched.end()));
    entry.touched.erase(first, entry.touched.end());
    const size_t kept = entry.touched.size();
    // Each member's changes together, in the order heard: only their places are sorted.
    std::vector<size_t> order(since.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return since[a].change.member < since[b].change.member; });
    const size_t before = since.size();
    for (size_t i = 0; i < order.size();) {
        Touch folded = std::move(since[order[i]]);
        for (++i; i < order.size() && since[order[i]].change.member == folded.change.member; ++i) {
            Touch& later = since[order[i]];
            const MemberChange& next = later.change;
            const auto map = folded.change.map();
            const auto nextMap = next.map();
            folded.change.mapped = map && nextMap && !(folded.change.shift && next.shift)
                                       ? std::make_shared<const QTransform>(*map * *nextMap)
                                       : nullptr;
            folded.change.shift = folded.change.shift && next.shift
                                      ? std::optional<QPointF>(*folded.change.shift + *next.shift)
                                      : std::nullopt;
            folded.member = std::move(later.member);
        }
        // Later than every picture that may show: the changes up to now are told apart from none.
        folded.version = entry.version;
        entry.touched.push_back(std::move(folded));
    }
    since.clear();
    if (since.capacity() > spareTouched_.capacity()) spareTouched_ = std::move(since);
    return entry.touched.size() - kept < before;
}

const ElementPictureCache::Repair& ElementPictureCache::repairOf(Entry& entry) {
    const Picture& picture = *entry.shown;
    if (entry.repair && entry.repair->version == entry.version &&
        entry.repair->pictureVersion == picture.version)
        return *entry.repair;
    entry.repair = Repair{entry.version, picture.version, false, std::nullopt, std::nullopt, {}, std::nullopt};
    Repair& repair = *entry.repair;
    // Copies in place of the members the picture shows, nothing changed since.
    if (entry.copiedInPlaceAt == entry.version && picture.version + 1 == entry.version) {
        repair.usable = true;
        return repair;
    }
    if (const auto from = appendedSince(entry, picture.version)) {
        repair.usable = true;
        repair.drawnFrom = from;
        return repair;
    }
    if (!picture.memberBounds || entry.untrackedBefore > picture.version + 1) return repair;
    // What changed since the picture, as heard.
    std::vector<MemberChange> since;
    for (auto it = entry.touched.rbegin(); it != entry.touched.rend() && it->version > picture.version; ++it)
        since.push_back(it->change);
    std::reverse(since.begin(), since.end());
    const MemberBounds& then = *picture.memberBounds;
    // Drawn from the same members, each only moved and all by as much: the picture moves along,
    // without asking each member where it lies now (an arrow key on all of them).
    if (entry.membersSince <= picture.version && since.size() >= then.size()) {
        std::vector<const ElementPainter*> drawn;
        drawn.reserve(then.size());
        for (const auto& member : then) drawn.push_back(member.first);
        if (const auto shift = movedAlike(since, drawn)) {
            repair.usable = true;
            repair.shift = shift;
            return repair;
        }
        // Maps that come back to a move (a stretch undone, then a move) are not told from one by a
        // rounding: the members are drawn, as after any other change.
        const auto mapped = mappedAlike(since, drawn);
        const auto moveOnly = [](const QTransform& m) {
            return std::abs(m.m11() - 1) < 1e-6 && std::abs(m.m12()) < 1e-6 && std::abs(m.m21()) < 1e-6 &&
                   std::abs(m.m22() - 1) < 1e-6;
        };
        if (mapped && !moveOnly(*mapped)) {
            repair.usable = true;
            repair.mapped = mapped;
            return repair;
        }
    }
    // Anything else: the places each changed member had and has are left out and drawn anew.
    std::vector<const Touch*> changed;
    for (auto it = entry.touched.rbegin(); it != entry.touched.rend() && it->version > picture.version; ++it)
        changed.push_back(&*it);
    std::sort(changed.begin(), changed.end(),
              [](const Touch* a, const Touch* b) { return a->change.member < b->change.member; });
    changed.erase(
        std::unique(changed.begin(), changed.end(),
                    [](const Touch* a, const Touch* b) { return a->change.member == b->change.member; }),
        changed.end());
    const auto placeThen = [&](const ElementPainter* key) -> const QRectF* {
        const auto it =
            std::lower_bound(then.begin(), then.end(), key,
                             [](const auto& member, const ElementPainter* k) { return member.first < k; });
        return it != then.end() && it->first == key ? &it->second : nullptr;
    };
    if (changed.size() > maxRunHoles) return repair;
    for (const Touch* touch : changed) {
        if (const QRectF* was = placeThen(touch->change.member)) repair.holes.push_back(*was);
        if (const ElementPtr member = touch->member.lock()) {
            if (const auto now = member->elementsBounds()) repair.holes.push_back(*now);
        }
    }
    repair.usable = true;
    return repair;
}

std::optional<size_t> ElementPictureCache::appendedSince(const Entry& entry, quint64 pictureVersion) {
    const auto first = std::find_if(entry.appended.begin(), entry.appended.end(),
                                    [&](const Appended& a) { return a.version > pictureVersion; });
    if (first == entry.appended.end()) return std::nullopt;
    // Nothing but these additions since the picture: before each, no member changed after the picture
    // (or after the addition before it, whose members are drawn anew anyway) and none went untracked.
    // A change of a member that was in the picture also rules it out after the last of them.
    quint64 untrackedAfter = pictureVersion + 1;
    for (auto it = first; it != entry.appended.end(); ++it) {
        if (it->untrackedBefore > untrackedAfter || it->lastTouch > pictureVersion) return std::nullopt;
        untrackedAfter = it->version + 1;
    }
    const quint64 last = entry.appended.back().version;
    if (entry.untrackedBefore != last + 1 || entry.membersSince != last) return std::nullopt;
    if (std::any_of(entry.touched.begin(), entry.touched.end(),
                    [&](const Touch& touch) { return touch.version > pictureVersion; }))
        return std::nullopt;
    return first->from;
}

const ElementPictureCache::Entry* ElementPictureCache::appendedShownBy(const Entry& entry) const {
    if (entry.appended.empty() || !entry.appended.back().shownBy) return nullptr;
    const Appended& appended = entry.appended.back();
    const auto it = entries_.find(appended.shownBy);
    if (it == entries_.end() || !it->second.shown) return nullptr;
    const Entry& other = it->second;
    // Its members are still the copies of the added members, in the same order.
    const quint64 copied = appended.shownByVersion + 1;
    if (other.copiedInPlaceAt != copied || other.membersSince != copied) return nullptr;
    // Its picture of their originals, nothing changed since, or a picture of them as they are now.
    const quint64 shown = other.shown->version;
    if ((shown == appended.shownByVersion && other.version == copied) || shown == other.version) return &other;
    return nullptr;
}

bool ElementPictureCache::adopt(const ElementPtr& run, const ElementList& members) {
    // Each is left for the next frame: the selection's run may be of the same members.
    for (const Bequest& bequest : bequests_) {
        const Entry& held = bequest.entry;
        const auto group = std::dynamic_pointer_cast<ElementGroupPainter>(held.element.lock());
        if (!group || !held.shown->memberBounds || group->children() != members) continue;
        const quint64 drawn = held.shown->version;
        // What the members did since the group's picture was drawn is no longer known.
        if (held.untrackedBefore > drawn + 1) continue;
        Entry& entry = *entryFor(run);
        entry.run = true;
        if (entry.cancel) *entry.cancel = true;
        entry.phase = Phase::idle;
        entry.draws.reset();
        entry.leaves.clear();
        ++entry.version;
        listMembers(run.get(), entry, run);
        entry.shown = held.shown;
        // Drawn where the members were then, whatever the group's own place: only they show.
        entry.shown->operate.reset();
        // The members' changes since the picture are the run's, and decide as for its own pictures
        // whether it moves along, serves with holes or waits for the run's own.
        entry.touched.clear();
        for (const Touch& touch : held.touched) {
            if (touch.version <= drawn) continue;
            entry.touched.push_back(touch);
            entry.touched.back().version = entry.version;
        }
        entry.shown->version = held.version != drawn ? entry.version - 1 : entry.version;
        entry.membersSince = entry.shown->version;
        entry.untrackedBefore = 0;
        entry.appended.clear();
        entry.repair.reset();
        entry.uncacheableVersion.reset();
        entry.sharpAtLastPaint = false;
        return true;
    }
    return false;
}

void ElementPictureCache::listMembers(const ElementPainter* key, Entry& entry, const ElementPtr& element) {
    std::vector<const ElementPainter*> members;
    members.reserve(entry.members.size() + 1);
    members.push_back(key);
    ElementMembers::appendSingleElements(*element, members);
    ElementMembers::appendGroups(*element, members);
    // The same as for the last picture: a large run's are not listed again on every one.
    if (members == entry.members) return;
    forgetMembers(key, entry);
    entry.members = std::move(members);
    owners_.reserve(owners_.size() + entry.members.size());
    for (const ElementPainter* member : entry.members) addOwner(member, key);
}

void ElementPictureCache::runMembersChanged(const ElementPtr& run, const ElementList& members,
                                            const RunChange& change) {
    changedSinceFrame_ = true;
    if (!members.empty() && !bequests_.empty() && adopt(run, members)) return;
    const auto it = entries_.find(run.get());
    if (it == entries_.end()) return;
    Entry& entry = it->second;
    ++entry.version;
    entry.sharpAtLastPaint = false;
    entry.membersSince = entry.version;
    entry.copiedInPlaceAt = 0;
    if (!change.joinedOrLeft) {
        if (change.appendedFrom) {
            quint64 lastTouch = 0;
            for (const Touch& touch : entry.touched) lastTouch = std::max(lastTouch, touch.version);
            Appended appended{entry.version, *change.appendedFrom, entry.untrackedBefore, lastTouch};
            // Only a picture of that run's members as they are serves for the copies.
            if (const auto shownBy = entries_.find(change.appendedAsShownBy);
                shownBy != entries_.end() && shownBy->second.shown &&
                shownBy->second.shown->version == shownBy->second.version) {
                appended.shownBy = change.appendedAsShownBy;
                appended.shownByVersion = shownBy->second.version;
            }
            entry.appended.push_back(appended);
        } else {
            entry.appended.clear();
        }
        // Copies in place of the members of the picture: it shows them as long as none changes, which
        // they tell once they are heard from.
        if (change.copiesInPlace && entry.shown && entry.shown->version + 1 == entry.version) {
            entry.copiedInPlaceAt = entry.version;
            listMembers(run.get(), entry, run);
        }
        entry.touched.clear();
        entry.untrackedBefore = entry.version + 1;
        return;
    }
    entry.appended.clear();
    const ElementList& joinedOrLeft = *change.joinedOrLeft;
    for (const auto& member : joinedOrLeft) {
        touch(entry, member.get());
        // A member that joined is heard from before the next picture lists it.
        if (std::find(entry.members.begin(), entry.members.end(), member.get()) == entry.members.end()) {
            entry.members.push_back(member.get());
            addOwner(member.get(), run.get());
        }
    }
}

void ElementPictureCache::forgetMembers(const ElementPainter* key, Entry& entry) {
    for (const ElementPainter* member : entry.members) removeOwner(member, key);
    entry.members.clear();
}

void ElementPictureCache::addOwner(const ElementPainter* member, const ElementPainter* key) {
    owners_.insert(member, key);
}

void ElementPictureCache::removeOwner(const ElementPainter* member, const ElementPainter* key) {
    owners_.erase(member, key);
}

}  // namespace kx
