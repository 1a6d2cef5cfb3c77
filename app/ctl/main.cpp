// corvid-deck-ctl: the Corvid Deck's settings from the command line, for scripts, logins and
// shells without a desktop. See `corvid-deck-ctl --help` and its manual page.
#include "app/ctl/CtlCommandLine.h"
#include "app/ctl/CtlSession.h"

#include <glib.h>

#include <cstdio>

int main(int argc, char** argv)
{
    g_set_prgname("corvid-deck-ctl");
    KV::Ctl::tCtlCommand command;
    if (const int status = KV::Ctl::parseCtlCommandLine(argc, argv, command); status >= 0)
        return status;
    if (command.verb == KV::Ctl::tCtlCommand::eVerb::eVersion) {
        std::printf("corvid-deck-ctl %s\n", KV_APP_VERSION);
        return KV::Ctl::eExitOk;
    }
    // watch's lines reach a pipe as they happen, not when a buffer fills.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    KV::Ctl::CtlSession session(command);
    return session.run();
}
