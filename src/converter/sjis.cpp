#include "converter/sjis.h"

#include <cerrno>
#include <iconv.h>

namespace kestra {
namespace {

// One conversion through iconv; an unconvertible input character becomes
// "?" and is skipped (its UTF-8 length for UTF-8 input, one or two bytes
// for Shift-JIS input).
std::string convert(const char *to, const char *from, std::string_view in, bool fromUtf8) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep ASCII, mark the rest.
    for (unsigned char c : in) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  char buffer[256];
  char *src = const_cast<char *>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char *dst = buffer;
    size_t room = sizeof buffer;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: mark and skip one character.
      out += '?';
      size_t skip = 1;
      auto lead = static_cast<unsigned char>(*src);
      if (fromUtf8) {
        if (lead >= 0xC0 && lead < 0xE0)
          skip = 2;
        else if (lead >= 0xE0 && lead < 0xF0)
          skip = 3;
        else if (lead >= 0xF0 && lead < 0xF8)
          skip = 4;
        for (size_t i = 1; i < skip && i < left; ++i) {
          if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) {
            skip = i;
            break;
          }
        }
      } else if (isSjisLead(lead) && left >= 2) {
        skip = 2;
      }
      if (skip > left) skip = left;
      src += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

} // namespace

std::string utf8ToSjis(std::string_view utf8) { return convert("CP932", "UTF-8", utf8, true); }

std::string sjisToUtf8(std::string_view sjis) { return convert("UTF-8", "CP932", sjis, false); }

void Utf8Check::feed(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (!valid) return;
    if (pending > 0) {
      if ((c & 0xC0) != 0x80) {
        valid = false;
        return;
      }
      codePoint = (codePoint << 6) | (c & 0x3F);
      if (--pending == 0) {
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const unsigned minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < minimum[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
          valid = false;
      }
      continue;
    }
    if (c < 0x80) continue;
    nonAscii = true;
    if (c >= 0xC2 && c <= 0xDF) {
      pending = 1;
      codePoint = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      pending = 2;
      codePoint = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      pending = 3;
      codePoint = c & 0x07;
    } else {
      valid = false;
      return;
    }
    length = pending + 1;
  }
}

std::string upperAscii(std::string_view sjis) {
  std::string out(sjis);
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (isSjisLead(c)) {
      ++i; // the second byte is part of the character
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

} // namespace kestra
