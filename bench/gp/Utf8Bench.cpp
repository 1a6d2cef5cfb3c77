// UTF-8 <-> UTF-16 conversion of 1 MB of mixed-script text, ours against glibc's iconv
// doing the same work (allocate the output, convert with full validation, trim) in the
// same run. The figure that matters is iconv time / our time.

#include "gp/src/Strings/String.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdlib>
#include <string>

using namespace KV::GP;

namespace {

// Mostly ASCII prose with Latin accents, Cyrillic, CJK and emoji mixed in, roughly in the
// proportions of a multilingual manual or message catalogue.
const std::string& mixedText()
{
    static const std::string s_text = [] {
        const char* const paragraphs[] = {
            "The control panel shows whether the interface is connected, its firmware version and "
            "serial text, and a message bar that explains the connection state and what to do next. ",
            "Switch each input between phono and line sensitivity, or turn Direct Thru on or off "
            "for the current or the startup configuration.\n",
            "Le panneau de contr\xC3\xB4le affiche l'\xC3\xA9tat de la connexion et la version du "
            "micrologiciel; les r\xC3\xA9glages sont enregistr\xC3\xA9s dans la m\xC3\xA9moire flash. ",
            "Die Eing\xC3\xA4nge lassen sich zwischen Phono- und Line-Empfindlichkeit umschalten; "
            "\xC3\x84nderungen gelten sofort. Gr\xC3\xBC\xC3\x9F"
            "e aus K\xC3\xB6ln! ",
            "\xD0\x9F\xD0\xB0\xD0\xBD\xD0\xB5\xD0\xBB\xD1\x8C \xD1\x83\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2"
            "\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F \xD0\xBF\xD0\xBE\xD0\xBA\xD0\xB0\xD0\xB7\xD1\x8B"
            "\xD0\xB2\xD0\xB0\xD0\xB5\xD1\x82 \xD1\x81\xD0\xBE\xD1\x81\xD1\x82\xD0\xBE\xD1\x8F\xD0\xBD"
            "\xD0\xB8\xD0\xB5 (USB). ",
            "\xE6\x8E\xA7\xE5\x88\xB6\xE9\x9D\xA2\xE6\x9D\xBF\xE6\x98\xBE\xE7\xA4\xBA\xE6\x8E\xA5"
            "\xE5\x8F\xA3\xE6\x98\xAF\xE5\x90\xA6\xE5\xB7\xB2\xE8\xBF\x9E\xE6\x8E\xA5\xE3\x80\x82 ",
            "Ready to mix \xF0\x9F\x8E\xA7\xF0\x9F\x8E\xB6 - firmware 1.4 loaded \xE2\x9C\x93\n",
            "Inputs 1/2 and 3/4 each have a switch; the status-bar menu offers the manuals, "
            "the maker's web pages and Quit. Tooltips explain every control on hover.\n",
        };
        std::string text;
        constexpr std::size_t kSize = 1u << 20;
        while (text.size() < kSize)
            for (const char* p : paragraphs)
                text += p;
        // Cut back to a character boundary at or below 1 MB.
        std::size_t n = kSize;
        // Bytes of the form 10xxxxxx continue a character, so stepping back over them stops on a
        // lead byte, and resize(n) then drops the character that starts there. For example, if
        // text[1,048,576] is the second byte of a two-byte character, n steps back once and that
        // whole character is cut, leaving only complete characters.
        while ((static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        text.resize(n);
        return text;
    }();
    return s_text;
}

// SkipWithError does not leave the benchmark, so each caller must compare the handle with -1
// itself before using it, as both iconv anchors do.
iconv_t openIconv(const char* to, const char* from, benchmark::State& state)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        state.SkipWithError("iconv_open failed");
    return cd;
}

void BM_Utf8ToUtf16_Ours(benchmark::State& state)
{
    const std::string& text = mixedText();
    for (auto _ : state) {
        StringUTF8 s{CharSequence<char>(text)};
        benchmark::DoNotOptimize(s.units().data());
        // The input is never empty, so an empty result can only mean the conversion failed.
        if (s.empty())
            state.SkipWithError("conversion failed");
    }
    // Bytes processed is the UTF-8 input size in both directions, so the throughput figures of all
    // four benchmarks are on one scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Utf8ToUtf16_Anchor_Iconv(benchmark::State& state)
{
    const std::string& text = mixedText();
    iconv_t cd = openIconv("UTF-16LE", "UTF-8", state);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    for (auto _ : state) {
        // One UTF-16 unit per UTF-8 byte is always enough: a four-byte sequence yields two units,
        // shorter ones one. The buffer is allocated inside the loop so that iconv pays for
        // allocation just as the StringUTF8 constructor does.
        std::u16string out(text.size(), u'\0');
        // Calling iconv with a null input resets the conversion state, so each pass starts afresh.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* o = reinterpret_cast<char*>(out.data());
        // iconv counts in bytes, so the room left is two bytes per unit.
        std::size_t outLeft = out.size() * 2;
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1))
            state.SkipWithError("iconv failed");
        // The remaining outLeft bytes are outLeft / 2 unused units, which are trimmed.
        out.resize(out.size() - outLeft / 2);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mixedText().size()));
}

void BM_Utf16ToUtf8_Ours(benchmark::State& state)
{
    // The UTF-16 text is built once before the loop, so only the way back to UTF-8 is timed.
    const String wide = StringUTF8(mixedText());
    for (auto _ : state) {
        std::string s = wstrToUTF8(wide);
        benchmark::DoNotOptimize(s.data());
        if (s.empty())
            state.SkipWithError("conversion failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mixedText().size()));
}

void BM_Utf16ToUtf8_Anchor_Iconv(benchmark::State& state)
{
    const String wide = StringUTF8(mixedText());
    iconv_t cd = openIconv("UTF-8", "UTF-16LE", state);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    for (auto _ : state) {
        // Three bytes per unit covers the worst case: a lone unit below the surrogates needs at
        // most three, and a surrogate pair needs four for its two units.
        std::string out(wide.length() * 3, '\0');
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<WChar*>(wide.c_str()));
        // The input length handed to iconv is in bytes, two per unit, as the "UTF-16LE" source
        // encoding reads them.
        std::size_t inLeft = wide.length() * 2;
        char* o = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1))
            state.SkipWithError("iconv failed");
        out.resize(out.size() - outLeft);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    // As in the other direction, the count is the UTF-8 size, not the UTF-16 input's byte size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mixedText().size()));
}

} // namespace

BENCHMARK(BM_Utf8ToUtf16_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8ToUtf16_Anchor_Iconv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf16ToUtf8_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf16ToUtf8_Anchor_Iconv)->Unit(benchmark::kMicrosecond);
