/*
 * Converts text between code page 932, UTF-8 and UTF-16. The two code page directions return pure
 * ASCII unchanged and hand other text to a per-thread iconv converter, which puts a replacement
 * where a sequence does not convert and carries on behind it. UTF-16 is decoded by hand, without
 * iconv.
 */
#include "codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// RAII holder of one iconv conversion descriptor.
class Converter {
public:
    // When this throws, the destructor does not run, so iconv_close never gets the failed value
    // -1.
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~Converter() { iconv_close(m_cd); }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; an invalid or unconvertible sequence is replaced by
    // `replacement` and conversion goes on after it (`skip` gives its length in bytes).
    template <typename Skip>
    std::string convert(std::string_view in, std::string_view replacement, Skip skip) const {
        std::string out;
        out.reserve(in.size() * 2 + 4);
        // The descriptor is reused from call to call, so it is first put back into its initial
        // state.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (rc == static_cast<size_t>(-1)) {
                // The buffer is full; src already stands behind the converted part, so the next
                // round continues there.
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL (truncated sequence at the end): replace and move on.
                out.append(replacement);
                // iconv leaves src at the start of the rejected sequence, so *src is its lead
                // byte. The cap matters at the end of the input: a lead E3 with one byte after it
                // asks for 3 when 2 are left.
                size_t step = std::min(skip(static_cast<unsigned char>(*src)), srcLeft);
                src += step;
                srcLeft -= step;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return out;
    }

private:
    iconv_t m_cd;
};

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Stray continuation bytes and invalid leads give 1, never 0, so convert always advances.
size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

std::string cp932ToUtf8(std::string_view bytes) {
    if (isAscii(bytes))
        return std::string(bytes);
    // One per thread, because a conversion keeps its state in the descriptor. It is opened at the
    // first text that is not ASCII.
    thread_local Converter conv("UTF-8", "CP932");
    // Skipping one byte keeps a readable second byte: 81 20 becomes U+FFFD and a space.
    return conv.convert(bytes, "\xEF\xBF\xBD", [](unsigned char) { return size_t{1}; });
}

std::string utf8ToCp932(std::string_view text) {
    if (isAscii(text))
        return std::string(text);
    thread_local Converter conv("CP932", "UTF-8");
    // Skipping the whole sequence gives one '?' per character the code page lacks, not one per
    // byte.
    return conv.convert(text, "?", utf8SequenceLength);
}
std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra step of i consumes the
            // low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        put(c);
    }
    return out;
}
