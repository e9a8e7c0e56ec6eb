// The image window's Profiling commands of the ink-jet matching: "Start Elaboration" converts the window's image to
// a CMYK TIFF on a worker thread below normal priority, with a progress window whose "Cancel" stops it. The menu
// is built hidden; ORVALEN_SHOW_INKJET=1 shows it.
#pragma once

class QMenu;

namespace orv::ui {

class TImageForm;

// Wires the Profiling menu's "Start Elaboration" of `form` (enabled while the profiler's table is ready).
void AttachInkjetProfiling(TImageForm& form, QMenu& profiling);

}  // namespace orv::ui
