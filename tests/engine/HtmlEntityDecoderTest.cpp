// Character references of HTML text, named and numeric, decoded as a browser shows them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextUtils.h"
#include "engine/readers/THtmlEntityDecoder.h"

namespace {

using qm::THtmlEntityDecoder;

// Encodes one code point as UTF-8, so expected values are built from numbers instead of raw bytes.
std::string utf8(char32_t c) {
  std::string s;
  qm::text::appendUtf8(s, c);
  return s;
}

// Decoding is one pass: "&amp;lt;" gives "&lt;", not "<". Names are case-sensitive, so "&EACUTE;"
// stays. Some names also decode without ";", and then whatever follows is kept as text: "&notit;"
// gives "¬it;" and "&ampamp;" gives "&amp;".
TEST(HtmlEntityDecoder, References) {
  const std::string fffd = utf8(0xFFFD);
  struct Case {
    std::string in, out;
  };
  // Unknown names, a bare "&", and numeric references with no digits all stay as written. Numbers
  // may be decimal or hex with x or X, may have leading zeros, and need no ";". 0, surrogates,
  // values above 0x10FFFF and overflowing numbers give U+FFFD. 128 to 159 map to other characters,
  // except 0x81, which stays U+0081.
  const std::vector<Case> cases = {
      {"&amp;", "&"},
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&nbsp;", utf8(0xA0)},
      {"&Eacute;&eacute;&EACUTE;", "Éé&EACUTE;"},
      {"caf&eacute", "café"},
      {"&eacutex", "éx"},
      {"&copy 2024", "© 2024"},
      {"&notin;", utf8(0x2209)},
      {"&notit;", "¬it;"},
      {"&ampamp;", "&amp;"},
      {"&am", "&am"},
      {"&unknown;", "&unknown;"},
      {"AT&T, R&D & Co;", "AT&T, R&D & Co;"},
      {"&", "&"},
      {"&;", "&;"},
      {"&#;&#x;&#xZ;&#a", "&#;&#x;&#xZ;&#a"},
      {"&#65&#65;&#x41;&#X41;&#0065;", "AAAAA"},
      {"&#233;&#xe9;&#xE9;", "ééé"},
      {"&#0;&#xD800;&#xDFFF;&#x110000;&#99999999999999999999999;", fffd + fffd + fffd + fffd + fffd},
      {"&#x10FFFF;", utf8(0x10FFFF)},
      {"&#128;&#150;&#x99;&#x81;&#159;", "€–™" + utf8(0x81) + "Ÿ"},
      {"&fjlig;", "fj"},
      {"&lang;&rang;", utf8(0x27E8) + utf8(0x27E9)},
      {"&DoubleLongLeftRightArrow;", utf8(0x27FA)},
      {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
      {"x&lt", "x<"},
      {"&#x3C;b&#x3E;", "<b>"},
  };
  // The input is printed on failure, so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(THtmlEntityDecoder::decode(c.in), c.out) << c.in;
}

TEST(HtmlEntityDecoder, NoBreakSpaceAsPlainSpaceWhenAsked) {
  // With the second argument true, every spelling of the no-break reference becomes an ASCII
  // space.
  for (const char* in : {"&nbsp;", "&nbsp", "&NonBreakingSpace;", "&#160;", "&#xA0;"})
    EXPECT_EQ(THtmlEntityDecoder::decode(in, true), " ") << in;
  // The character itself is data, not a reference.
  EXPECT_EQ(THtmlEntityDecoder::decode("\xC2\xA0", true), "\xC2\xA0");
}

// Every entity of HTML 4, by name and code point.
TEST(HtmlEntityDecoder, EveryHtml4Entity) {
  // Names for the code points 0xA0 to 0xFF, in order; the count is 0xFF - 0xA0 + 1 = 96.
  const char* latin1[] = {
      "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",  "ordf",
      "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute", "micro",
      "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
      "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml",
      "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
      "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
      "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",  "igrave",
      "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",  "divide",
      "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
  // Ties the table's length to the 96 steps of the loop below, so a missing name fails the build.
  static_assert(sizeof latin1 / sizeof *latin1 == 96);
  int count = 0;
  // The index c - 0xA0 maps a code point to its name. Example: 0xE9 gives index 73, which is
  // "eacute".
  for (char32_t c = 0xA0; c <= 0xFF; ++c, ++count) {
    const std::string name = latin1[c - 0xA0];
    EXPECT_EQ(THtmlEntityDecoder::named(name + ";"), utf8(c)) << name;
    // Every Latin-1 name must also resolve without ";"; the names in `others` are checked only
    // with it.
    EXPECT_EQ(THtmlEntityDecoder::named(name), utf8(c)) << name << " without ;";
  }
  struct Named {
    const char* name;
    char32_t c;
  };
  // The rest of the HTML 4 set: the markup characters, Latin Extended, punctuation, Greek,
  // mathematical symbols, arrows and card suits.
  const Named others[] = {
      {"quot", 34},       {"amp", 38},        {"lt", 60},         {"gt", 62},         {"OElig", 338},
      {"oelig", 339},     {"Scaron", 352},    {"scaron", 353},    {"Yuml", 376},      {"circ", 710},
      {"tilde", 732},     {"ensp", 8194},     {"emsp", 8195},     {"thinsp", 8201},   {"zwnj", 8204},
      {"zwj", 8205},      {"lrm", 8206},      {"rlm", 8207},      {"ndash", 8211},    {"mdash", 8212},
      {"lsquo", 8216},    {"rsquo", 8217},    {"sbquo", 8218},    {"ldquo", 8220},    {"rdquo", 8221},
      {"bdquo", 8222},    {"dagger", 8224},   {"Dagger", 8225},   {"permil", 8240},   {"lsaquo", 8249},
      {"rsaquo", 8250},   {"euro", 8364},     {"fnof", 402},      {"Alpha", 913},     {"Beta", 914},
      {"Gamma", 915},     {"Delta", 916},     {"Epsilon", 917},   {"Zeta", 918},      {"Eta", 919},
      {"Theta", 920},     {"Iota", 921},      {"Kappa", 922},     {"Lambda", 923},    {"Mu", 924},
      {"Nu", 925},        {"Xi", 926},        {"Omicron", 927},   {"Pi", 928},        {"Rho", 929},
      {"Sigma", 931},     {"Tau", 932},       {"Upsilon", 933},   {"Phi", 934},       {"Chi", 935},
      {"Psi", 936},       {"Omega", 937},     {"alpha", 945},     {"beta", 946},      {"gamma", 947},
      {"delta", 948},     {"epsilon", 949},   {"zeta", 950},      {"eta", 951},       {"theta", 952},
      {"iota", 953},      {"kappa", 954},     {"lambda", 955},    {"mu", 956},        {"nu", 957},
      {"xi", 958},        {"omicron", 959},   {"pi", 960},        {"rho", 961},       {"sigmaf", 962},
      {"sigma", 963},     {"tau", 964},       {"upsilon", 965},   {"phi", 966},       {"chi", 967},
      {"psi", 968},       {"omega", 969},     {"thetasym", 977},  {"upsih", 978},     {"piv", 982},
      {"bull", 8226},     {"hellip", 8230},   {"prime", 8242},    {"Prime", 8243},    {"oline", 8254},
      {"frasl", 8260},    {"weierp", 8472},   {"image", 8465},    {"real", 8476},     {"trade", 8482},
      {"alefsym", 8501},  {"larr", 8592},     {"uarr", 8593},     {"rarr", 8594},     {"darr", 8595},
      {"harr", 8596},     {"crarr", 8629},    {"lArr", 8656},     {"uArr", 8657},     {"rArr", 8658},
      {"dArr", 8659},     {"hArr", 8660},     {"forall", 8704},   {"part", 8706},     {"exist", 8707},
      {"empty", 8709},    {"nabla", 8711},    {"isin", 8712},     {"notin", 8713},    {"ni", 8715},
      {"prod", 8719},     {"sum", 8721},      {"minus", 8722},    {"lowast", 8727},   {"radic", 8730},
      {"prop", 8733},     {"infin", 8734},    {"ang", 8736},      {"and", 8743},      {"or", 8744},
      {"cap", 8745},      {"cup", 8746},      {"int", 8747},      {"there4", 8756},   {"sim", 8764},
      {"cong", 8773},     {"asymp", 8776},    {"ne", 8800},       {"equiv", 8801},    {"le", 8804},
      {"ge", 8805},       {"sub", 8834},      {"sup", 8835},      {"nsub", 8836},     {"sube", 8838},
      {"supe", 8839},     {"oplus", 8853},    {"otimes", 8855},   {"perp", 8869},     {"sdot", 8901},
      {"lceil", 8968},    {"rceil", 8969},    {"lfloor", 8970},   {"rfloor", 8971},   {"lang", 0x27E8},
      {"rang", 0x27E9},   {"loz", 9674},      {"spades", 9824},   {"clubs", 9827},    {"hearts", 9829},
      {"diams", 9830},
  };
  for (const Named& n : others) {
    EXPECT_EQ(THtmlEntityDecoder::named(std::string(n.name) + ";"), utf8(n.c)) << n.name;
    ++count;
  }
  // 96 Latin-1 names plus 156 others make 252, which shows that no entry was skipped.
  EXPECT_EQ(count, 252);
}

// The table the build makes holds every name of the list, with its characters.
TEST(HtmlEntityDecoder, TableHoldsEveryListedName) {
  // Each data line holds a field of code points, then one or more names.
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/src/engine/readers/html-entities.txt");
  ASSERT_TRUE(in);
  std::string line;
  int names = 0;
  while (std::getline(in, line)) {
    // Empty lines and "#" lines carry no entries.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string codes, name;
    words >> codes;
    std::string want;
    // The code field is hex code points joined by "+". When no "+" is left, find returns npos and
    // the substr takes the rest of the field.
    for (std::size_t from = 0; from < codes.size();) {
      const std::size_t plus = codes.find('+', from);
      want += utf8(static_cast<char32_t>(std::stoul(codes.substr(from, plus - from), nullptr, 16)));
      from = plus == std::string::npos ? codes.size() : plus + 1;
    }
    while (words >> name) {
      // A leading "~" marks a name that also decodes without ";". For every other name, named()
      // without ";" must return empty.
      const bool legacy = name[0] == '~';
      if (legacy) name.erase(0, 1);
      EXPECT_EQ(THtmlEntityDecoder::named(name + ";"), want) << name;
      EXPECT_EQ(THtmlEntityDecoder::named(name).empty(), !legacy) << name;
      // decode on the full reference must agree with named, which ties the two look-up paths
      // together.
      EXPECT_EQ(THtmlEntityDecoder::decode("&" + name + ";"), want) << name;
      ++names;
    }
  }
  // Guards against an empty or truncated list passing with no checks.
  EXPECT_GT(names, 1000);
}

}  // namespace
