// Which members of a run changed since its picture was drawn, and which runs each element belongs
// to: an older picture of a run serves until the new one is ready, moved along or with the changed
// members' places left out and drawn over it.
#include <QRectF>
#include <algorithm>
#include <cmath>

#include "canvas/element/element_group_painter.h"
#include "canvas/manager/element_picture_cache.h"

namespace kx {

namespace {

// An older picture of a run serves with the places of at most this many changed members left out:
// more and drawing them costs what drawing the run does.
constexpr size_t maxRunHoles = 256;
// A run forgets which members changed beyond this many changes; its older pictures then no longer serve.
constexpr size_t maxTouches = 1 << 19;

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)});
}

}  // namespace

void ElementPictureCache::touch(Entry& entry, const ElementPainter* member,
                                const std::optional<QPointF>& shift) {
    // No picture to mend, and none on its way.
    if (!entry.shown && entry.phase == Phase::idle) return;
    if (entry.touched.size() >= maxTouches) {
        entry.touched.clear();
        entry.untrackedBefore = entry.version + 1;
        return;
    }
    entry.touched.push_back(
        Touch{entry.version, const_cast<ElementPainter*>(member)->weak_from_this(), member, shift});
}

std::optional<QPointF> ElementPictureCache::movedAlikeSince(const std::vector<const Touch*>& since,
                                                            size_t members) {
    // Sorted by member: each member's moves add up to where it went.
    std::optional<QPointF> shift;
    size_t counted = 0;
    for (size_t i = 0; i < since.size();) {
        QPointF by;
        const ElementPainter* key = since[i]->key;
        for (; i < since.size() && since[i]->key == key; ++i) {
            if (!since[i]->shift) return std::nullopt;
            by += *since[i]->shift;
        }
        if (shift && !(near(by.x(), shift->x()) && near(by.y(), shift->y()))) return std::nullopt;
        if (!shift) shift = by;
        ++counted;
    }
    if (counted != members) return std::nullopt;
    return shift;
}

const ElementPictureCache::Repair& ElementPictureCache::repairOf(Entry& entry) {
    const Picture& picture = *entry.shown;
    if (entry.repair && entry.repair->version == entry.version &&
        entry.repair->pictureVersion == picture.version)
        return *entry.repair;
    entry.repair = Repair{entry.version, picture.version, false, std::nullopt, {}};
    Repair& repair = *entry.repair;
    if (!picture.memberBounds || entry.untrackedBefore > picture.version + 1) return repair;
    // Each member changed since the picture, once.
    std::vector<const Touch*> since;
    for (auto it = entry.touched.rbegin(); it != entry.touched.rend() && it->version > picture.version; ++it)
        since.push_back(&*it);
    // By member: each member's moves add up.
    std::sort(since.begin(), since.end(), [](const Touch* a, const Touch* b) { return a->key < b->key; });
    const MemberBounds& then = *picture.memberBounds;
    // An arrow key on all of them: told by the moves themselves, without asking each member where
    // it lies now.
    if (entry.membersSince <= picture.version && since.size() >= then.size()) {
        if (const auto shift = movedAlikeSince(since, then.size());
            shift && !(near(shift->x(), 0) && near(shift->y(), 0))) {
            repair.usable = true;
            repair.shift = shift;
            return repair;
        }
    }
    since.erase(std::unique(since.begin(), since.end(),
                            [](const Touch* a, const Touch* b) { return a->key == b->key; }),
                since.end());
    const auto placeThen = [&](const ElementPainter* key) -> const QRectF* {
        const auto it =
            std::lower_bound(then.begin(), then.end(), key,
                             [](const auto& member, const ElementPainter* k) { return member.first < k; });
        return it != then.end() && it->first == key ? &it->second : nullptr;
    };
    // An arrow key or a drag of all of them: the picture moves along.
    if (entry.membersSince <= picture.version && since.size() == then.size()) {
        std::optional<QPointF> shift;
        bool alike = true;
        for (const Touch* touch : since) {
            const QRectF* was = placeThen(touch->key);
            const ElementPtr member = touch->member.lock();
            const auto now = member ? member->elementsBounds() : std::nullopt;
            if (!was || !now || !near(now->width(), was->width()) || !near(now->height(), was->height())) {
                alike = false;
                break;
            }
            const QPointF by = now->topLeft() - was->topLeft();
            if (shift && !(near(by.x(), shift->x()) && near(by.y(), shift->y()))) {
                alike = false;
                break;
            }
            shift = by;
        }
        // Unmoved, a member changed in some other way.
        if (alike && shift && !(near(shift->x(), 0) && near(shift->y(), 0))) {
            repair.usable = true;
            repair.shift = shift;
            return repair;
        }
    }
    if (since.size() > maxRunHoles) return repair;
    for (const Touch* touch : since) {
        if (const QRectF* was = placeThen(touch->key)) repair.holes.push_back(*was);
        if (const ElementPtr member = touch->member.lock()) {
            if (const auto now = member->elementsBounds()) repair.holes.push_back(*now);
        }
    }
    repair.usable = true;
    return repair;
}

bool ElementPictureCache::adopt(const ElementPtr& run, const ElementList& members) {
    for (const Bequest& bequest : bequests_) {
        const auto group = std::dynamic_pointer_cast<ElementGroupPainter>(bequest.element.lock());
        if (!group || !bequest.picture.memberBounds || group->children() != members) continue;
        const auto& property = group->paintProperty();
        if (!property || !bequest.picture.operate) continue;
        const QTransform now = property->operateMatrix().toTransform();
        const bool sharp = !bequest.stale && *bequest.picture.operate == now;
        // The group moved or changed since: the picture is shown where the group's change since puts
        // it until the run's own is made, rather than every member drawn one by one meanwhile.
        QTransform sceneToView = bequest.picture.target.sceneToView;
        if (!sharp) {
            bool invertible = false;
            const QTransform back = now.inverted(&invertible);
            if (!invertible) continue;
            sceneToView = back * *bequest.picture.operate * sceneToView;
        }
        Entry& entry = *entryFor(run);
        entry.run = true;
        if (entry.cancel) *entry.cancel = true;
        entry.phase = Phase::idle;
        entry.draws.reset();
        entry.leaves.clear();
        ++entry.version;
        listMembers(run.get(), entry, run, run->getSingleElementList());
        entry.shown = bequest.picture;
        // Drawn where the members still are.
        entry.shown->operate.reset();
        entry.shown->target.sceneToView = sceneToView;
        // An older picture than the members' state asks for a new one, and serves whole meanwhile.
        entry.shown->version = sharp ? entry.version : entry.version - 1;
        entry.membersSince = entry.version;
        entry.touched.clear();
        entry.untrackedBefore = 0;
        entry.repair.reset();
        entry.uncacheableVersion.reset();
        entry.sharpAtLastPaint = false;
        return true;
    }
    return false;
}

void ElementPictureCache::listMembers(const ElementPainter* key, Entry& entry, const ElementPtr& element,
                                      const ElementList& leaves) {
    std::vector<const ElementPainter*> members;
    members.reserve(leaves.size() + 1);
    members.push_back(key);
    for (const auto& leaf : leaves) members.push_back(leaf.get());
    for (const auto& group : element->getGroupPainterList()) members.push_back(group.get());
    // The same as for the last picture: a large run's are not listed again on every one.
    if (members == entry.members) return;
    forgetMembers(key, entry);
    entry.members = std::move(members);
    for (const ElementPainter* member : entry.members) addOwner(member, key);
}

void ElementPictureCache::runMembersChanged(const ElementPtr& run, const ElementList& members,
                                            const std::optional<ElementList>& joinedOrLeft) {
    changedSinceFrame_ = true;
    if (!members.empty() && !bequests_.empty() && adopt(run, members)) return;
    const auto it = entries_.find(run.get());
    if (it == entries_.end()) return;
    Entry& entry = it->second;
    ++entry.version;
    entry.sharpAtLastPaint = false;
    entry.membersSince = entry.version;
    if (!joinedOrLeft) {
        entry.touched.clear();
        entry.untrackedBefore = entry.version + 1;
        return;
    }
    for (const auto& member : *joinedOrLeft) {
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
