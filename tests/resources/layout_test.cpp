// The layouts in the skin archive: well-formed, complete, and consistent with the global
// definitions and the pictures they name.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/resources/skin_fixture.h"

namespace resources_test {
namespace {

constexpr const char* kControls = "themes/default/qmvt/controls.xml";
constexpr const char* kPopup = "themes/default/qmvt/popwnd.xml";
constexpr const char* kGlobal = "themes/default/global.xml";
// Ends in a slash because Resolve appends the layout's file name straight to it.
constexpr const char* kSkinFolder = "themes/default/qmvt/";

// The picture test reads image descriptions from these attributes alone, so a picture named
// through an attribute missing from this list goes unchecked.
constexpr const char* kImageAttributes[] = {"bkimage",          "normalimage",      "hotimage",
                                            "pushedimage",      "selectednormalimage", "progressimage",
                                            "thumbnormalimage", "thumbhotimage",    "bkhotimage"};
// The same holds for colours: LayoutsUseOnlyDefinedFontsAndColours looks at these names and no
// others.
constexpr const char* kColourAttributes[] = {"normaltextcolor", "hottextcolor", "pushedtextcolor", "bkcolor",
                                             "bordercolor"};

// Adds parsing to the archive fixture. Each Load unzips the entry afresh and returns a document of
// its own, so nodes and attribute values taken from it are valid only while the caller keeps that
// document.
class LayoutTest : public SkinArchiveTest {
 protected:
  pugi::xml_document Load(const char* entry) {
    pugi::xml_document doc;
    const std::string bytes = Entry(entry);
    // parse_default drops the XML declaration; parse_declaration keeps it as the first child,
    // which the root test asks for. load_buffer works on its own copy, so the local bytes may go
    // away when Load returns.
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    // An ASSERT macro cannot be used here because the function returns a value. After a parse
    // error the test is marked failed but goes on with whatever was parsed; lookups that find
    // nothing then give null nodes and empty strings.
    EXPECT_TRUE(result) << entry << ": " << result.description() << " at " << result.offset;
    return doc;
  }
};

// Counts elements at any depth. The name is compared in C++ instead of being put into the XPath,
// so it needs no quoting.
std::size_t CountNamed(const pugi::xml_document& doc, const std::string& name) {
  std::size_t n = 0;
  for (pugi::xpath_node node : doc.select_nodes("//*[@name]"))
    if (name == node.node().attribute("name").value()) ++n;
  return n;
}

// The value of key='...' in an image description; empty when absent. A bare value is the file.
std::string ImageKey(const std::string& value, const std::string& key) {
  // A single quote anywhere marks the key='...' form. For "a.png", key "file" gives "a.png" and
  // key "source" gives an empty string; for "file='a.png' source='0,0,13,13'", key "source" gives
  // "0,0,13,13".
  if (value.find('\'') == std::string::npos) return key == "file" ? value : "";
  // The key group takes the whole word, so a longer key that merely ends in the wanted one does
  // not match. No spaces are allowed around the equals sign, and the first of two equal keys wins.
  const std::regex pair("(\\w+)='([^']*)'");
  for (std::sregex_iterator it(value.begin(), value.end(), pair), end; it != end; ++it)
    if ((*it)[1] == key) return (*it)[2];
  return "";
}

// Resolves a layout file name against the skin folder, folding "./" and "name/../".
std::string Resolve(const std::string& file) {
  // For "../public/bk/bk_shadow.png" the parts grow to themes, default, qmvt; ".." removes qmvt,
  // and the result is "themes/default/public/bk/bk_shadow.png".
  std::vector<std::string> parts;
  std::string path = std::string(kSkinFolder) + file;
  std::size_t start = 0;
  // The path's size stands in for a missing slash, so the last part is still taken; start then
  // becomes size + 1 and the loop ends. With a trailing slash, start equals the size once and
  // yields an empty part, which is dropped.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      // A ".." with nothing left to remove is ignored, so the result cannot climb above the
      // archive's root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  // No trailing slash is ever produced. An empty file name thus gives "themes/default/qmvt", which
  // does not equal the folder's entry "themes/default/qmvt/" and is reported as missing.
  return out;
}

TEST_F(LayoutTest, EveryLayoutIsUtf8XmlWithADeclarationAndTheExpectedRoot) {
  for (const auto& [entry, root] : std::map<std::string, std::string>{
           {kControls, "Window"}, {kPopup, "Window"}, {kGlobal, "Global"}}) {
    SCOPED_TRACE(entry);
    const std::string bytes = Entry(entry);
    // Searching backwards from position 0 can match only at the very start, so a byte order mark
    // or blank line before the declaration fails.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << "no declaration first";
    const pugi::xml_document doc = Load(entry.c_str());
    EXPECT_EQ(doc.first_child().type(), pugi::node_declaration);
    const pugi::xml_node top = doc.document_element();
    EXPECT_EQ(top.name(), root);
    if (root == "Window") {
      std::size_t elements = 0;
      // Only elements are counted, so stray text beside the container does not matter.
      for (pugi::xml_node child : top.children())
        if (child.type() == pugi::node_element) ++elements;
      EXPECT_EQ(elements, 1u) << "a window holds exactly one root container";
    }
  }
}

TEST_F(LayoutTest, NamesTheCodeLooksUpOccurAsOftenAsTheWindowsExpect) {
  const pugi::xml_document controls = Load(kControls);
  const pugi::xml_document popup = Load(kPopup);
  struct Case {
    const pugi::xml_document* doc;
    const char* name;
    std::size_t count;
  };
  // The counts are exact, so a surplus control fails as well as a lacking one. They fit the page
  // lists of the next test: closebtn is on all five pages, installPage on pages 0, 1 and 4,
  // opt_back on pages 1, 2 and 4. When both tests pass, each of those pages has exactly one.
  const Case cases[] = {
      {&controls, "maintab", 1},        {&controls, "setup_name_pg1", 1}, {&controls, "setup_name_pg4", 1},
      {&controls, "progress", 1},       {&controls, "progress_msg", 1},   {&controls, "savepath", 1},
      {&controls, "savepath_msg", 1},   {&controls, "opt_user", 1},       {&controls, "edt_shouquan", 1},
      {&controls, "btn_user", 1},       {&controls, "opt_custom", 1},     {&controls, "btn_selpath", 1},
      {&controls, "openmain", 1},       {&controls, "installPage", 3},    {&controls, "closebtn", 5},
      {&controls, "opt_back", 3},       {&controls, "btn_retry", 1},      {&controls, "failed_close", 1},
      {&controls, "failed_actions", 1}, {&popup, "title", 1},             {&popup, "btn_ok", 1},
      {&popup, "btn_cancel", 1},        {&popup, "btn_retry", 1},         {&popup, "closebtn", 1},
      {&popup, "msg_text", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CountNamed(*c.doc, c.name), c.count) << c.name;
}

// The page index the window shows is the child's position in "maintab"; each page must hold the
// controls the window uses on it, and only the welcome page may be visible at start.
TEST_F(LayoutTest, MaintabHoldsTheFivePagesInOrder) {
  const pugi::xml_document doc = Load(kControls);
  const pugi::xml_node maintab = doc.select_node("//*[@name='maintab']").node();
  ASSERT_TRUE(maintab);
  EXPECT_STREQ(maintab.name(), "VBox");
  // Compares node identity: "maintab" must be the direct child of the window, not merely somewhere
  // below it.
  EXPECT_EQ(maintab.parent(), doc.document_element());
  std::vector<pugi::xml_node> pages;
  // Takes direct children only, so a VBox nested inside a page is not mistaken for a page. The
  // exact count is asserted because pages and uses are indexed together below.
  for (pugi::xml_node child : maintab.children("VBox")) pages.push_back(child);
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_STREQ(pages[0].attribute("name").value(), "page1");
  // Row i belongs to pages[i]. A row names what must be present; other controls on the page are
  // not reported.
  const std::vector<std::vector<std::string>> uses = {
      {"setup_name_pg1", "closebtn", "installPage", "opt_user", "btn_user", "opt_custom"},
      {"opt_back", "closebtn", "savepath", "btn_selpath", "savepath_msg", "installPage"},
      {"progress", "progress_msg", "closebtn", "btn_retry", "opt_back"},
      {"setup_name_pg4", "closebtn", "openmain"},
      {"opt_back", "closebtn", "edt_shouquan", "installPage"},
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    // A page without the attribute counts as visible, so pages 1 to 4 must carry an explicit other
    // value while page 0 may leave it out. The std::string makes this a comparison of text, not of
    // pointers.
    EXPECT_EQ(pages[i].attribute("visible").as_string("true") == std::string("true"), i == 0);
    // find_node searches everything below the page. Nodes without a name attribute yield an empty
    // string and so match none of these names.
    for (const std::string& name : uses[i])
      EXPECT_TRUE(pages[i].find_node([&](pugi::xml_node n) { return name == n.attribute("name").value(); }))
          << name;
  }
}

// A language's string table: `key=value` lines ("[section]" and ";" lines aside).
std::map<std::string, std::string> StringTable(const std::string& ini) {
  // Sections are not told apart: all keys share one map, and a later line replaces an earlier one
  // with the same key.
  std::map<std::string, std::string> table;
  std::size_t start = 0;
  while (start < ini.size()) {
    const std::size_t end = std::min(ini.find('\n', start), ini.size());
    const std::string line = ini.substr(start, end - start);
    start = end + 1;
    // The first equals sign splits the line, so a value may contain others. Nothing is trimmed:
    // blanks around the sign, or a carriage return at the line's end, stay in the key or value.
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos) continue;
    table[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return table;
}

// The layouts name their texts by key ("%{key}"); every key is in both languages' tables.
TEST_F(LayoutTest, EveryKeyALayoutNamesIsInEveryLanguage) {
  const std::map<std::string, std::string> zh = StringTable(Entry("lang/zh_CN/gdstrings.ini"));
  const std::map<std::string, std::string> en = StringTable(Entry("lang/en_US/gdstrings.ini"));
  std::size_t keys = 0;
  for (const char* layout : {kControls, kPopup}) {
    const pugi::xml_document doc = Load(layout);
    for (pugi::xpath_node node : doc.select_nodes("//*")) {
      // Every attribute is examined, not just "text", since others such as "width" can hold a key
      // too.
      for (pugi::xml_attribute a : node.node().attributes()) {
        const std::string value = a.value();
        if (!value.starts_with("%{")) continue;
        ASSERT_TRUE(value.ends_with("}")) << layout << ": " << value;
        // Drops the two leading characters and the closing brace: "%{back}" has 7 characters, so 4
        // are taken from position 2, giving "back". The two checks above guarantee at least 3
        // characters, so the length cannot wrap.
        const std::string key = value.substr(2, value.size() - 3);
        EXPECT_TRUE(zh.count(key)) << layout << ": " << key;
        EXPECT_TRUE(en.count(key)) << layout << ": " << key;
        ++keys;
      }
    }
  }
  // Without this, layouts in which no key was found would pass. It counts uses, so a key named
  // twice counts twice.
  EXPECT_GT(keys, 20u);
}

// In Chinese the keys stand for the texts as the window has always shown them (the table is
// read as written: "<" needs no escaping there, as it does in the layouts).
TEST_F(LayoutTest, ChineseTextsReadAsWritten) {
  const std::map<std::string, std::string> zh = StringTable(Entry("lang/zh_CN/gdstrings.ini"));
  const pugi::xml_document doc = Load(kControls);
  // Looks at the first match only, which matters for "installPage" as it occurs three times. A
  // missing node or an unknown key makes substr or at throw, which fails the test.
  const auto text = [&](const char* xpath) {
    const std::string value = doc.select_node(xpath).node().attribute("text").value();
    return zh.at(value.substr(2, value.size() - 3));
  };
  // The page headers' back links; the failed progress page has a "返回" button of its own.
  for (pugi::xpath_node back : doc.select_nodes("//*[@name='opt_back' and not(ancestor::*[@name='failed_actions'])]")) {
    const std::string value = back.node().attribute("text").value();
    EXPECT_EQ(zh.at(value.substr(2, value.size() - 3)), "<返回");
    // The link's width comes from the table as well, so each language can set its own.
    const std::string width = back.node().attribute("width").value();
    EXPECT_EQ(zh.at(width.substr(2, width.size() - 3)), "40");
  }
  EXPECT_EQ(text("//*[@name='opt_user']"), "我已阅读并同意");
  EXPECT_EQ(text("//*[@name='progress_msg']"), "正在安装，请不要关闭：1%");
  EXPECT_EQ(text("//*[@name='installPage']"), "立即安装");
}

// Every picture a layout or a shown class names is in the archive, and every source box lies
// inside its picture (a box past the edge draws nothing or garbage).
TEST_F(LayoutTest, EveryImageNamedExistsAndEverySourceBoxFitsIt) {
  const std::vector<std::string> names = EntryNames();
  const std::set<std::string> entries(names.begin(), names.end());
  // Keeps each picture's size, since finding it means running unzip and decoding the PNG, and many
  // descriptions can share one picture.
  std::map<std::string, PictureSize> sizes;

  std::vector<std::pair<std::string, std::string>> images;  // (where, value)
  for (const char* entry : {kControls, kPopup}) {
    const pugi::xml_document doc = Load(entry);
    for (pugi::xpath_node node : doc.select_nodes("//*"))
      for (const char* attribute : kImageAttributes)
        if (pugi::xml_attribute a = node.node().attribute(attribute)) {
          // The value is copied into a string because it points into doc, which is destroyed at
          // the end of this pass. An absent attribute is skipped, but an empty one is collected
          // and fails later as missing.
          images.emplace_back(std::string(entry) + " " + node.node().name() + " " + attribute, a.value());
        }
  }
  const pugi::xml_document global = Load(kGlobal);
  // The scrollbars' pictures are named in the global file's Class elements, so they are gathered
  // separately.
  for (const char* cls : {"vscrollbar", "hscrollbar"}) {
    const pugi::xml_node node = global.document_element().find_child_by_attribute("Class", "name", cls);
    ASSERT_TRUE(node) << cls;
    for (const char* attribute : kImageAttributes)
      if (pugi::xml_attribute a = node.attribute(attribute)) images.emplace_back(std::string(cls) + " " + attribute, a.value());
  }
  ASSERT_FALSE(images.empty());

  for (const auto& [where, value] : images) {
    SCOPED_TRACE(where + " = " + value);
    const std::string entry = Resolve(ImageKey(value, "file"));
    ASSERT_TRUE(entries.count(entry)) << "missing " << entry;
    // An unreadable picture is entered as 0 by 0, so a box such as 0,0,13,13 then fails the edge
    // checks.
    if (!sizes.count(entry)) sizes[entry] = PngSize(Entry(entry)).value_or(PictureSize{});
    const std::string source = ImageKey(value, "source");
    if (source.empty()) continue;
    int l = 0, t = 0, r = 0, b = 0;
    // The order is left, top, right, bottom, with right and bottom exclusive. In the 13 by 39
    // picture bt1.png, the box 0,26,13,39 fits exactly, while a bottom of 40 would fail.
    ASSERT_EQ(std::sscanf(source.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b), 4);
    EXPECT_LT(l, r);
    EXPECT_LT(t, b);
    EXPECT_LE(r, sizes[entry].width);
    EXPECT_LE(b, sizes[entry].height);
  }
}

TEST_F(LayoutTest, GlobalDefinesTheFontsColoursAndClasses) {
  const pugi::xml_document doc = Load(kGlobal);
  const pugi::xml_node global = doc.document_element();

  // A set drops repeats, so comparing its size with the plain count shows whether an id occurs
  // twice. Colours and classes are checked the same way.
  std::set<std::string> fonts;
  std::vector<std::string> defaults;
  std::size_t fontCount = 0;
  for (pugi::xml_node font : global.children("Font")) {
    ++fontCount;
    const std::string face = font.attribute("name").value();
    EXPECT_TRUE(face == "system" || face == "arial") << face;
    // The id spells face, style and size.
    std::string expectedId = face;
    // The order is fixed, with bold before underline: a bold, underlined "system" of size 12 must
    // have the id "system_bold_underline_12".
    if (font.attribute("bold").as_bool()) expectedId += "_bold";
    if (font.attribute("underline").as_bool()) expectedId += "_underline";
    expectedId += "_" + std::to_string(font.attribute("size").as_int());
    EXPECT_EQ(font.attribute("id").value(), expectedId);
    fonts.insert(font.attribute("id").value());
    if (font.attribute("default").as_bool()) defaults.push_back(font.attribute("id").value());
  }
  EXPECT_EQ(fontCount, 32u);
  EXPECT_EQ(fonts.size(), 32u) << "font ids repeat";
  // Comparing the whole list also rejects a second font marked as default.
  EXPECT_EQ(defaults, std::vector<std::string>{"system_12"});

  // Exactly eight hex digits, so a six-digit colour without alpha is rejected.
  const std::regex argb("#[0-9A-Fa-f]{8}");
  std::map<std::string, std::string> colours;
  std::size_t colourCount = 0;
  for (pugi::xml_node colour : global.children("TextColor")) {
    ++colourCount;
    EXPECT_TRUE(std::regex_match(std::string(colour.attribute("value").value()), argb)) << colour.attribute("name").value();
    colours[colour.attribute("name").value()] = colour.attribute("value").value();
  }
  EXPECT_EQ(colourCount, 47u);
  EXPECT_EQ(colours.size(), 47u) << "colour names repeat";
  const std::map<std::string, std::string> fixed = {
      {"white", "#ffffffff"},         {"black", "#ff000000"},          {"darkcolor", "#ff333333"},
      {"textBlack", "#FF3083FE"},     {"textBlack2", "#FF0167FE"},     {"bordercolor", "#FFD0D4D9"},
      {"bk_main_wnd_Color", "#fff1f1f1"}, {"bk_main_wnd_Color2", "#FFFAFAFA"}};
  // Indexing adds an empty value for a missing name, which fails the comparison without throwing.
  // It would also enlarge the map, so the size check has to come first.
  for (const auto& [name, value] : fixed) EXPECT_EQ(colours[name], value) << name;

  std::set<std::string> classes;
  std::size_t classCount = 0;
  for (pugi::xml_node cls : global.children("Class")) {
    ++classCount;
    classes.insert(cls.attribute("name").value());
  }
  EXPECT_EQ(classCount, 42u);
  EXPECT_EQ(classes.size(), 42u) << "class names repeat";
  // If the class is missing, the null node gives empty strings and the expectations below fail
  // without a crash.
  const pugi::xml_node vscroll = global.find_child_by_attribute("Class", "name", "vscrollbar");
  EXPECT_STREQ(vscroll.attribute("width").value(), "14");
  EXPECT_STREQ(vscroll.attribute("fadealpha").value(), "true");
  EXPECT_EQ(ImageKey(vscroll.attribute("thumbnormalimage").value(), "corner"), "0,8,0,8");
  EXPECT_EQ(ImageKey(vscroll.attribute("bkhotimage").value(), "corner"), "0,4,0,4");
  const pugi::xml_node hscroll = global.find_child_by_attribute("Class", "name", "hscrollbar");
  EXPECT_STREQ(hscroll.attribute("height").value(), "14");
  // The horizontal bar mirrors the vertical one: height takes the place of width, and the 8s move
  // to the first and third numbers.
  EXPECT_EQ(ImageKey(hscroll.attribute("thumbhotimage").value(), "corner"), "8,0,8,0");
}

// A font id or colour name the global file lacks would silently fall back to a default.
TEST_F(LayoutTest, LayoutsUseOnlyDefinedFontsAndColours) {
  const pugi::xml_document global = Load(kGlobal);
  std::set<std::string> fonts, colours;
  for (pugi::xml_node f : global.document_element().children("Font")) fonts.insert(f.attribute("id").value());
  for (pugi::xml_node c : global.document_element().children("TextColor")) colours.insert(c.attribute("name").value());
  const std::regex argb("#[0-9A-Fa-f]{8}");
  for (const char* entry : {kControls, kPopup}) {
    const pugi::xml_document doc = Load(entry);
    for (pugi::xpath_node node : doc.select_nodes("//*")) {
      if (pugi::xml_attribute font = node.node().attribute("font")) {
        EXPECT_TRUE(fonts.count(font.value())) << entry << ": font " << font.value();
      }
      // A colour may be a name from the global file, matched with its exact case, or a literal
      // with eight hex digits. An attribute that is present but empty is neither and fails.
      for (const char* attribute : kColourAttributes) {
        const pugi::xml_attribute a = node.node().attribute(attribute);
        if (!a) continue;
        EXPECT_TRUE(colours.count(a.value()) || std::regex_match(std::string(a.value()), argb))
            << entry << ": " << attribute << " " << a.value();
      }
    }
  }
}

}  // namespace
}  // namespace resources_test
