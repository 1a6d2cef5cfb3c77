#pragma once
// One mapping between our clipboard formats and GTK's selection targets, shared by the
// clipboard and drag and drop: text travels on GTK's text targets, a file list on
// "text/uri-list", every other format under its own name.

#include "uia/src/Clipboard/ClipBoardFormat.h"

#include <gtk/gtk.h>

#include <vector>

namespace KV::UIA::DETAIL {

// The targets that carry these data.
GtkTargetList* makeTargetList(const std::vector<ClipBoardOSData>& data);
// Fills `selection` with the entry that serves its target; false when none does.
bool fillSelection(GtkSelectionData* selection, const std::vector<ClipBoardOSData>& data);
// The target to ask for when reading `format`.
GdkAtom targetFor(const ClipBoardFormat& format);
// Whether one of `targets` (count n) carries `format`.
bool offersFormat(const ClipBoardFormat& format, const GdkAtom* targets, int n);
// Hands the selection's bytes to the format; false for an empty or refused selection.
bool readSelection(const GtkSelectionData* selection, ClipBoardFormat& format);

} // namespace KV::UIA::DETAIL
