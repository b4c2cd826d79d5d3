#pragma once

#include <QObject>
#include <functional>

#include "foundation/nav/timer_source.h"

namespace kx {

class DeviceModel;
class EngraveSession;

// How the program ends without leaving a job running or an edit unsaved.
namespace AppExit {

// How long the end waits for the stop of a running job to reach the engraver.
inline constexpr int kStopWriteWaitMs = 2000;

// A job is being sent, or the engraver reports that it engraves or holds one.
bool isJobRunning(const DeviceModel* model);

// The frame preview panel shows, or the engraver reports that it traces a frame.
bool isPreviewRunning(const DeviceModel* model, bool previewShown);

// How long the end waits for the exit save before it asks the user what to do: a folder on a hung
// network share never answers.
inline constexpr int kExitSaveWaitMs = 30000;

// Where the wait for the exit save is timed; tests step it by hand.
TimerSource*& exitSaveTimers();

// How the exit save ended, as far as the end waits for it.
enum class ExitSave { saved, failed, noAnswer };

// Saves the design's unsaved changes as any other save runs, the window answering meanwhile;
// `saving` is called at once when that save has work to do. `answered` gets, on the context's
// thread (unless the context went first), `saved` once the save and any save asked for before it
// are on disk, `failed` when it failed, or `noAnswer` once kExitSaveWaitMs passed without an
// answer; the save then goes on, and its own answer, `saved` or `failed`, is told when it comes.
void saveBeforeExit(QObject* context, std::function<void()> saving, std::function<void(ExitSave)> answered);

// With a job running, stops it as the engraving layer's exit does (stop sending, then reset the
// engraver), or with a frame preview running, stops it as the preview panel's exit does. Calls
// `stopped` once that is written, at most kStopWriteWaitMs later, or at once when nothing runs
// (on the context's thread, unless the context went first).
void stopEngraver(DeviceModel* model, EngraveSession& session, bool previewShown, QObject* context,
                  std::function<void()> stopped);

}  // namespace AppExit

}  // namespace kx
