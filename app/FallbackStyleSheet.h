#pragma once
// The panel's plain look, built into the program: used when neither the user's skin nor the
// installed style sheet parses, so that every text and control still shows.

namespace KV {

extern const char* const kFallbackStyleSheet;

} // namespace KV
