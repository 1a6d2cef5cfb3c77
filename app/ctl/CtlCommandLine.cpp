/*
 * Turns argv into a tCtlCommand in two passes: GLib's option parser first collects every option
 * into locals and removes it from argv, then the words left over name the verb and its arguments,
 * which are checked by count and by value. Only after the verb is known are the options it does
 * not accept refused, since --startup and --store depend on the verb. Every refusal goes through
 * usageError, so a usage error is always one stderr line and eExitUsage, and -1 means the command
 * is complete and may run. GLib prints --help itself from inside the parse, with kCommands as the
 * description.
 */
#include "app/ctl/CtlCommandLine.h"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace KV::Ctl {

namespace {

// Shown after the option list in --help; the verbs, channel names, values and exit codes here must
// match the parsing below and the eExit enum.
constexpr const char* kCommands =
    "Commands:\n"
    "  list                                    interfaces found: serial, firmware, access\n"
    "  get                                     both configurations of both channels\n"
    "  set [--startup] CHANNEL SETTING VALUE   CHANNEL 3|5 (a|b), SETTING input|thru,\n"
    "                                          VALUE phono|line for input, on|off for thru\n"
    "  store                                   store the startup configuration to flash\n"
    "  save FILE [--startup]                   write the current (or startup) configuration\n"
    "  load FILE [--startup] [--store]         apply a settings file (to the startup\n"
    "                                          configuration: stored only with --store)\n"
    "  watch                                   print every change until interrupted\n"
    "\n"
    "Exit status: 0 done, 1 usage or bad file, 2 no interface, 3 no access to the device\n"
    "node, 4 the interface did not answer or refused a write.";

// Returns eExitUsage so that every caller can hand the result straight back as the exit status.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "corvid-deck-ctl: %s (see corvid-deck-ctl --help)\n", message.c_str());
    return eExitUsage;
}

// Accepts the number or the letter in either case: "a" or "A" gives 3, "b" or "B" gives 5; on any
// other text `channel` is left as it was.
bool parseChannel(const std::string& text, unsigned char& channel)
{
    if (text == "3" || text == "a" || text == "A")
        channel = 3;
    else if (text == "5" || text == "b" || text == "B")
        channel = 5;
    else
        return false;
    return true;
}

// Deleter so that the string GOption allocated for --serial is released with g_free on every
// return path.
struct tGFree
{
    void operator()(gchar* p) const { g_free(p); }
};

} // namespace

int parseCtlCommandLine(int argc, char** argv, tCtlCommand& command)
{
    // GOption writes only the options actually given, so these initial values are the defaults.
    gchar* serial = nullptr;
    gboolean json = FALSE;
    gboolean quiet = FALSE;
    gboolean startup = FALSE;
    gboolean store = FALSE;
    gboolean version = FALSE;
    // GOption requires the array to end with an all-null entry.
    const GOptionEntry entries[] = {
        {"serial", 0, 0, G_OPTION_ARG_STRING, &serial, "Use the interface with this serial number", "SERIAL"},
        {"json", 0, 0, G_OPTION_ARG_NONE, &json, "Print results as JSON", nullptr},
        {"quiet", 'q', 0, G_OPTION_ARG_NONE, &quiet, "Print no results, only errors", nullptr},
        {"startup", 0, 0, G_OPTION_ARG_NONE, &startup, "set/save/load: the startup configuration", nullptr},
        {"store", 0, 0, G_OPTION_ARG_NONE, &store, "load --startup: store it to flash afterwards", nullptr},
        {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the version", nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};

    GOptionContext* context = g_option_context_new("COMMAND [ARGS]");
    g_option_context_set_summary(context, "Reads and changes the settings of a Corvid Deck.");
    g_option_context_set_description(context, kCommands);
    g_option_context_add_main_entries(context, entries, nullptr);
    // Options may come after the command ("save FILE --startup"): GOption takes them from
    // anywhere and leaves the words in order. "--" ends the options, for a file named "-x".
    GError* error = nullptr;
    const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    // The context can go at once: the option values already sit in the locals above.
    g_option_context_free(context);
    // Owned before the first early return, so the serial string is freed on every path, including
    // a failed parse.
    std::unique_ptr<gchar, tGFree> serialOwner(serial);
    if (!parsed) {
        const std::string message = error != nullptr ? error->message : "bad options";
        g_clear_error(&error);
        return usageError(message);
    }
    // --version beats everything else: no command word is needed and nothing else on the line is
    // checked.
    if (version) {
        command.verb = tCtlCommand::eVerb::eVersion;
        return -1;
    }
    std::vector<std::string> words;
    bool separatorSeen = false;
    // Starts at 1 to skip the program name; only the first "--" is dropped, and any later one is
    // kept as an ordinary word.
    for (int i = 1; i < argc; ++i) {
        if (!separatorSeen && std::strcmp(argv[i], "--") == 0) {
            separatorSeen = true;
            continue;
        }
        words.emplace_back(argv[i]);
    }
    if (words.empty())
        return usageError("no command given");

    // Null means --serial was not given; "--serial=" gives an empty string that is not null, which
    // the next line refuses.
    command.serial = serial != nullptr ? serial : "";
    if (serial != nullptr && command.serial.empty())
        return usageError("--serial needs a serial number");
    command.json = json;
    command.quiet = quiet;
    command.startup = startup;
    command.store = store;

    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    // A wrong word count prints the verb's full form instead of a bare complaint.
    const auto wrongCount = [&](const char* form) { return usageError("usage: corvid-deck-ctl " + std::string(form)); };
    // Set only by verbs that accept --startup; checked once the verb is known.
    bool takesStartup = false;
    if (verb == "list" || verb == "get" || verb == "store" || verb == "watch") {
        if (args != 0)
            return usageError("\"" + verb + "\" takes no arguments");
        command.verb = verb == "list"    ? tCtlCommand::eVerb::eList
                       : verb == "get"   ? tCtlCommand::eVerb::eGet
                       : verb == "store" ? tCtlCommand::eVerb::eStore
                                         : tCtlCommand::eVerb::eWatch;
    } else if (verb == "set") {
        // Exactly three words, e.g. "set b thru on" gives channel 5, eDirectThru, value 1.
        if (args != 3)
            return wrongCount("set [--startup] CHANNEL SETTING VALUE");
        takesStartup = true;
        command.verb = tCtlCommand::eVerb::eSet;
        if (!parseChannel(words[1], command.channel))
            return usageError("unknown channel \"" + words[1] + "\" (3, 5, a or b)");
        const std::string& setting = words[2];
        const std::string& value = words[3];
        if (setting == "input") {
            command.kind = DRV::AudioClient::eSettingKind::eInputMode;
            if (value != "phono" && value != "line")
                return usageError("unknown input mode \"" + value + "\" (phono or line)");
            command.value = value == "phono" ? DRV::AudioClient::eInputModePhono : DRV::AudioClient::eInputModeLine;
        } else if (setting == "thru") {
            command.kind = DRV::AudioClient::eSettingKind::eDirectThru;
            if (value != "on" && value != "off")
                return usageError("unknown Direct Thru value \"" + value + "\" (on or off)");
            command.value = value == "on" ? 1 : 0;
        } else {
            return usageError("unknown setting \"" + setting + "\" (input or thru)");
        }
    } else if (verb == "save" || verb == "load") {
        if (args != 1)
            return wrongCount(verb == "save" ? "save FILE [--startup]" : "load FILE [--startup] [--store]");
        takesStartup = true;
        command.verb = verb == "save" ? tCtlCommand::eVerb::eSave : tCtlCommand::eVerb::eLoad;
        command.file = words[1];
        // An empty argument ("") would otherwise pass the count check.
        if (command.file.empty())
            return usageError("the file name is empty");
    } else {
        return usageError("unknown command \"" + verb + "\"");
    }
    // Example: "get --startup" passes the options pass but is refused here, because get leaves
    // takesStartup false.
    if (command.startup && !takesStartup)
        return usageError("--startup is for set, save and load");
    // Storing what a load wrote to the current configuration would store the startup
    // configuration the user did not touch: refuse rather than guess.
    if (command.store && !(command.verb == tCtlCommand::eVerb::eLoad && command.startup))
        return usageError("--store is for load --startup");
    return -1;
}

} // namespace KV::Ctl
