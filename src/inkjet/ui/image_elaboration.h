// The image window's Profiling commands of the ink-jet matching: "Start Elaboration" converts the window's image to
// a CMYK TIFF on a worker thread below normal priority, with a progress window whose "Cancel" stops it, and
// "Preview" shows the look of the printed result in place of the picture. The menu is built hidden;
// ORVALEN_SHOW_INKJET=1 shows it.
#pragma once

class QImage;
class QMenu;

namespace orv::ui {

class TImageForm;

// Wires the Profiling menu's "Start Elaboration" of `form` (enabled while the profiler's table is ready) and its
// "Preview" check item.
void AttachInkjetProfiling(TImageForm& form, QMenu& profiling);

// When the ink-jet preview of `form` is to be on screen, copies it into `bitmap` (the window's displayed bitmap)
// and returns true; otherwise leaves the bitmap alone and returns false.
bool PaintInkjetPreview(const TImageForm& form, QImage& bitmap);

}  // namespace orv::ui
