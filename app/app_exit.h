#pragma once

#include <QObject>
#include <functional>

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

// Saves the design's unsaved changes (a failed save is logged and the end goes on) as any other save
// runs, the window answering meanwhile; `saving` is called at once when that save has work to do.
// Meanwhile, with a job running, stops it as the engraving layer's exit does (stop sending, then
// reset the engraver), or with a frame preview running, stops it as the preview panel's exit does,
// and waits until that is written, at most kStopWriteWaitMs. Once the save is on disk and the stop
// written, calls done (on the context's thread, unless the context went first).
void leave(DeviceModel* model, EngraveSession& session, bool previewShown, QObject* context,
           std::function<void()> done, std::function<void()> saving = {});

}  // namespace AppExit

}  // namespace kx
