#pragma once
// What every anchor program does around its loop as the panel does with --verbose: print
// "loop: running" on stderr from the loop's first turn, so that bench-app measures every
// side from the same line.

#include <glib.h>

#include <cstdio>

inline void announceReadyOnFirstTurn()
{
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer) -> gboolean {
            std::fprintf(stderr, "anchor: loop: running\n");
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}
