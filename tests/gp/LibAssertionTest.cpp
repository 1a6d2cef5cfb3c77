/*
 * Death tests for Assertion::DoFail and its hooks, plus checks of Message::show's stderr form and
 * of InvokeDebugger. Each failure runs in a child process that must be killed by SIGABRT and leave
 * an exact stderr pattern. The pattern is Error, the file, a colon and the line, then a blank line
 * and the text when text is given. The threadsafe style re-runs the test binary for the child, so
 * hooks set inside an EXPECT_EXIT block stay in that child.
 */
#include "gp/src/Common/Assertion.h"
#include "gp/src/Common/Debugger.h"
#include "gp/src/Common/Message.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

using KV::GP::Assertion;
using KV::GP::Message;
using KV::GP::WChar;

namespace {

TEST(LibAssertionDeathTest, FailedCheckReportsFileLineAndTextOnStderrThenAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Assertion::DoFail("kvlibs/gp/src/Files/FileName", 321), ::testing::KilledBySignal(SIGABRT),
                "^Error kvlibs/gp/src/Files/FileName:321\n$");
    EXPECT_EXIT(Assertion::DoFail("kvlibs/gp/src/Files/FileName", 7, "bad state"), ::testing::KilledBySignal(SIGABRT),
                "^Error kvlibs/gp/src/Files/FileName:7\n\nbad state\n$");
}

// The hooks write straight to descriptor 2, so their bytes land in the child's stderr in call
// order around the message.
void writePre()
{
    ::write(2, "pre|", 4);
}
void writePost()
{
    ::write(2, "|post", 5);
}
// Installed through setShowHook in place of the dialog. It writes the type number and the text,
// narrowing each unit to a char, which is enough for the ASCII text used here, and answers OK.
unsigned int dialog(KV::GP::CharSequence<WChar> text, Message::eType type, unsigned int, unsigned int)
{
    std::string line = "dialog(" + std::to_string(int(type)) + "):";
    for (std::size_t i = 0; i < text.length; ++i)
        line.push_back(char(text.ptr[i]));
    ::write(2, line.data(), line.size());
    return Message::kButtonOK;
}

TEST(LibAssertionDeathTest, HooksRunAroundTheMessageAndAnInstalledDialogReplacesStderr)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The anchored pattern fixes the order: the pre hook, then the dialog with type 0 and no
    // stderr copy of the message, then the post hook before the abort.
    EXPECT_EXIT(
        {
            Assertion::setPreFailureHook(writePre);
            Assertion::setPostFailureHook(writePost);
            Message::setShowHook(dialog);
            Assertion::DoFail("src/x", 9, "why");
        },
        ::testing::KilledBySignal(SIGABRT), "^pre\\|dialog\\(0\\):Error src/x:9\n\nwhy\\|post$");
}

// Calls DoFail from inside the pre hook, so a second failure starts while the first is still being
// reported.
void failAgain()
{
    Assertion::DoFail("src/second", 2);
}

TEST(LibAssertionDeathTest, FailureWhileReportingAFailureStillEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process must still end by SIGABRT, with the second report saying it happened while
    // reporting another error.
    EXPECT_EXIT(
        {
            Assertion::setPreFailureHook(failAgain);
            Assertion::DoFail("src/first", 1);
        },
        ::testing::KilledBySignal(SIGABRT), "Error src/second:2 \\(while reporting another error\\)");
}

TEST(LibMessageTest, StderrFormIsUTF8WithReplacementForLoneSurrogates)
{
    // Mixes letters that need two UTF-8 bytes, a character outside the basic plane written as a
    // surrogate pair, and a lone high surrogate.
    const char16_t text[] = u"Gr\u00FC\u00DFe \U0001F600 \xD800!";
    ::testing::internal::CaptureStderr();
    const unsigned int answer = Message::show(KV::GP::CharSequence<WChar>(text), Message::kTypeWarning,
                                              Message::kButtonOK | Message::kButtonCancel, Message::kButtonCancel);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Gr\xC3\xBC\xC3\x9F"
                   "e \xF0\x9F\x98\x80 \xEF\xBF\xBD!\n");
    // With no dialog installed, the call answers with the button passed as the default, here
    // Cancel.
    EXPECT_EQ(answer, Message::kButtonCancel);
}

TEST(LibMessageTest, InvokeDebuggerWithoutADebuggerReturnsAndTheProcessGoesOn)
{
    // The test covers the path with no debugger attached, so it skips when one is present.
    if (KV::GP::isDebuggerAttached())
        GTEST_SKIP() << "running under a debugger";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A stray SIGTRAP would end the process by the signal instead.
    EXPECT_EXIT(
        {
            KV::GP::InvokeDebugger();
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
