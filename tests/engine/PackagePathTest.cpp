// Part names of an OPC package: relationship targets resolved from the part
// that holds them, and targets made from one part to another.
#include <gtest/gtest.h>

#include <string>

#include "engine/formats/document/TPackagePath.h"
#include "support/TestSupport.h"

namespace {

using qm::TPackagePath;

struct TResolveCase {
  // An empty from stands for the package root, as the third case shows.
  const char* description;
  std::string from, target, expected;
};

class PackagePathResolve : public ::testing::TestWithParam<TResolveCase> {};

TEST_P(PackagePathResolve, GivesThePartNamed) {
  EXPECT_EQ(TPackagePath::resolve(GetParam().from, GetParam().target), GetParam().expected);
}

// A relative target joins the folder of its part. A leading slash starts from the root, and the
// result drops that slash. ".." never climbs past the root, so any excess is dropped. Percent
// escapes are decoded, a backslash counts as a slash, and a "#" fragment is removed. The last
// argument names each instance after its description.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackagePathResolve,
    ::testing::Values(TResolveCase{"a target beside its part", "word/document.xml", "media/image1.png", "word/media/image1.png"},
                      TResolveCase{"a target from the package's root", "word/document.xml", "/word/styles.xml", "word/styles.xml"},
                      TResolveCase{"a target of the package itself", "", "word/document.xml", "word/document.xml"},
                      TResolveCase{"dot segments", "word/document.xml", "./a/../media/x.png", "word/media/x.png"},
                      TResolveCase{"never above the root", "word/document.xml", "../../../../etc/passwd", "etc/passwd"},
                      TResolveCase{"escapes decoded", "word/document.xml", "media/my%20image.png", "word/media/my image.png"},
                      TResolveCase{"a backslash read as a slash", "word/document.xml", "media\\x.png", "word/media/x.png"},
                      TResolveCase{"a fragment names no other part", "word/document.xml", "media/x.png#frag", "word/media/x.png"}),
    [](const auto& info) { return qmtest::caseName(info.param.description); });

TEST(PackagePath, RelativeTargetsLeadBackToTheirPart) {
  // The last pair holds a space and a percent sign, so relative must give a target that resolve
  // reads back to that exact name.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"word/document.xml", "word/media/s1-image1.png"},
                                 {"word/document.xml", "customXml/item1.xml"},
                                 {"word/charts/chart1.xml", "word/embeddings/s2-book.xlsx"},
                                 {"word/document.xml", "word/media/a b%.png"}}) {
    // relative followed by resolve must give back the part it points to, across folders and up to
    // the root.
    EXPECT_EQ(TPackagePath::resolve(from, TPackagePath::relative(from, to)), to) << from << " -> " << to;
  }
  EXPECT_EQ(TPackagePath::relative("word/document.xml", "word/media/x.png"), "media/x.png");
  // The relationships part sits in a "_rels" folder beside its part and adds ".rels"; the root of
  // the package gets "_rels/.rels".
  EXPECT_EQ(TPackagePath::relsOf("word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(TPackagePath::relsOf(""), "_rels/.rels");
}

}  // namespace
