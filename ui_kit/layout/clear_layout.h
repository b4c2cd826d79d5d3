#pragma once

class QLayout;

namespace kx {

// Empties the layout for a rebuild, keeping its last `keepLast` items (a closing stretch). The
// widgets leave the widget tree at once, so the rebuild lays out and finds only the new ones, and
// are deleted later, since one of them may be inside its own handler. Nested layouts are emptied
// the same way.
void clearLayout(QLayout* layout, int keepLast = 0);

}  // namespace kx
