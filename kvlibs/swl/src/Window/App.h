#pragma once
// The base of the program's application class: the widget library's name for the
// application object, nothing of its own.

#include "uia/src/Application/Application.h"

namespace KV::SWL {

class App : public UIA::Application
{};

} // namespace KV::SWL
