/*
 * Finds a byte pattern in Windows-1251 text, either exactly or with case folded through one
 * 256-entry table built at compile time. makeFold starts from the identity, lowers Latin A–Z and
 * the Cyrillic А–Я block by adding 32, then sends each listed capital of the other Cyrillic
 * alphabets to its small letter. foldCase and the case-blind search both read that table, while
 * the exact search uses string_view::find.
 */
#include "text_find.h"

#include <array>

namespace ui {
namespace {

constexpr std::array<unsigned char, 256> makeFold() {
    std::array<unsigned char, 256> fold{};
    // Starting from the identity means digits, punctuation and small letters already fold to
    // themselves, so only capitals need entries.
    for (int b = 0; b < 256; ++b) fold[b] = static_cast<unsigned char>(b);
    // 'A'..'Z' are 0x41..0x5A and 'a'..'z' are 0x61..0x7A, so adding 32 lowers each one.
    for (int b = 'A'; b <= 'Z'; ++b) fold[b] = static_cast<unsigned char>(b + 32);
    // А..Я to а..я.
    for (int b = 0xC0; b <= 0xDF; ++b) fold[b] = static_cast<unsigned char>(b + 32);
    // The letters of the other Cyrillic alphabets, which Windows-1251 keeps apart.
    constexpr std::array<std::array<unsigned char, 2>, 15> pairs{{{0x80, 0x90},  // Ђ ђ
                                                                  {0x81, 0x83},  // Ѓ ѓ
                                                                  {0x8A, 0x9A},  // Љ љ
                                                                  {0x8C, 0x9C},  // Њ њ
                                                                  {0x8D, 0x9D},  // Ќ ќ
                                                                  {0x8E, 0x9E},  // Ћ ћ
                                                                  {0x8F, 0x9F},  // Џ џ
                                                                  {0xA1, 0xA2},  // Ў ў
                                                                  {0xA3, 0xBC},  // Ј ј
                                                                  {0xA5, 0xB4},  // Ґ ґ
                                                                  {0xA8, 0xB8},  // Ё ё
                                                                  {0xAA, 0xBA},  // Є є
                                                                  {0xAF, 0xBF},  // Ї ї
                                                                  {0xB2, 0xB3},  // І і
                                                                  {0xBD, 0xBE}}};  // Ѕ ѕ
    // Each pair sends the capital (first) to the small letter (second); the small letter keeps its
    // identity entry, so folding either gives the same byte, e.g. 0xA8 and 0xB8 both fold to 0xB8.
    for (const auto& p : pairs) fold[p[0]] = p[1];
    return fold;
}

// makeFold is constexpr, so the table is filled at compile time and no call pays for building it.
constexpr std::array<unsigned char, 256> kFold = makeFold();

}  // namespace

unsigned char foldCase(unsigned char byte) { return kFold[byte]; }

void findInText(std::string_view text, std::string_view pattern, bool matchCase, std::vector<std::size_t>& out) {
    // Besides skipping hopeless searches, this keeps an empty pattern out of the exact loop, where
    // find would return the same place forever because stepping by a size of zero never moves on.
    if (pattern.empty() || pattern.size() > text.size()) return;
    if (matchCase) {
        for (std::size_t at = text.find(pattern); at != std::string_view::npos;
             at = text.find(pattern, at + pattern.size()))
            out.push_back(at);
        return;
    }
    const auto same = [](char a, char b) {
        return kFold[static_cast<unsigned char>(a)] == kFold[static_cast<unsigned char>(b)];
    };
    // Compares byte by byte through the fold table; after a match it skips the pattern's length,
    // as the exact branch does, and after a mismatch it moves on one byte.
    for (std::size_t at = 0; at + pattern.size() <= text.size();) {
        std::size_t i = 0;
        while (i < pattern.size() && same(text[at + i], pattern[i])) ++i;
        if (i == pattern.size()) {
            out.push_back(at);
            at += pattern.size();
        } else {
            ++at;
        }
    }
}

}  // namespace ui
