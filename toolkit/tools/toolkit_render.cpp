// Renders a layout of a skin folder into a PNG with the headless host, and prints where its
// named controls are, so that scripts and end-to-end tests can look at a window and click it
// without window code of their own.
//
//   toolkit_render --skin DIR [--folder qmvt] [--layout controls.xml] [--scale 100] [--language lang\\zh_CN]
//                  [--page N [--pages maintab]] [--text NAME=TEXT]... [--attr NAME.ATTR=VALUE]...
//                  [--parent-attr NAME.ATTR=VALUE]... [--append NAME=TAG[:ATTR=VALUE]]...
//                  [--hide NAME]... [--show NAME]... [--progress NAME=VALUE]... [--click NAME]...
//                  [--out FILE.png] [--rects NAME,NAME,...]
//
// --language names the skin's language folder the layout's texts come from.
// Operations run in the order given. --rects prints a JSON array of every shown control of those
// names: {"name", "x", "y", "w", "h"} in window pixels, the drop shadow included.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls/box.h"
#include "toolkit/controls/progress.h"
#include "toolkit/skin/folder_skin_source.h"
#include "toolkit/toolkit.h"
#include "toolkit/window/headless_driver.h"
#include "toolkit/window/layout_window.h"

namespace {

using toolkit::Control;

int Usage(const char* message) {
  std::fprintf(stderr, "toolkit_render: %s\n", message);
  std::fprintf(stderr,
               "usage: toolkit_render --skin DIR [--folder F] [--layout FILE] [--scale PCT] [--language L] [--page N]\n"
               "       [--pages NAME]\n"
               "       [--text N=T] [--attr N.A=V] [--parent-attr N.A=V] [--append N=TAG[:A=V]] [--hide N] [--show N]\n"
               "       [--progress N=V] [--click N] [--out FILE.png] [--rects N,N,...]\n");
  return 2;
}

// Cuts at the first separator only, so "title=a=b" gives "title" and "a=b". Without a separator
// both outputs keep their old contents, which the append operation relies on. Neither output may
// be the string that text views, since left is overwritten before right is cut.
bool SplitAt(std::string_view text, char sep, std::string& left, std::string& right) {
  const size_t at = text.find(sep);
  if (at == std::string_view::npos) return false;
  left = std::string(text.substr(0, at));
  right = std::string(text.substr(at + 1));
  return true;
}

std::string JsonEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// An option put off until the window exists: kind is its name without the dashes, value its
// argument still unsplit.
struct Operation {
  std::string kind;
  std::string value;
};

}  // namespace

// fontconfig keeps its font cache for the life of the process; in a sanitized build the leak
// checker would otherwise turn every run into a failure.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  std::string skin;
  std::string folder = "qmvt";
  std::string layout = "controls.xml";
  int scale = 100;
  std::string language = "lang\\zh_CN";
  std::vector<Operation> ops;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return Usage("every option takes a value");
    const std::string value = argv[++i];
    if (arg == "--skin") skin = value;
    else if (arg == "--folder") folder = value;
    else if (arg == "--layout") layout = value;
    else if (arg == "--scale") scale = std::atoi(value.c_str());
    else if (arg == "--language") language = value;
    else if (arg.starts_with("--")) ops.push_back({std::string(arg.substr(2)), value});
    else return Usage("unexpected argument");
  }
  if (skin.empty()) return Usage("--skin is required");

  toolkit::ToolkitOptions options;
  options.host = toolkit::HostKind::kHeadless;
  options.scalePercent = scale > 0 ? scale : 100;
  toolkit::Toolkit kit(std::make_shared<toolkit::FolderSkinSource>(skin), options);
  if (!kit.Start("", "themes\\default", language)) {
    std::fprintf(stderr, "toolkit_render: the theme's global.xml is missing or invalid\n");
    return 1;
  }
  toolkit::LayoutWindow window(kit, folder, layout);
  if (!window.Create(nullptr, "toolkit_render")) {
    std::fprintf(stderr, "toolkit_render: %s\n", window.create_error().c_str());
    return 1;
  }
  toolkit::HeadlessDriver driver(window);
  std::string pages = "maintab";

  for (const Operation& op : ops) {
    std::string name;
    std::string rest;
    if (op.kind == "pages") {
      pages = op.value;
    } else if (op.kind == "page") {
      auto* box = window.FindControlAs<toolkit::Box>(pages);
      if (box == nullptr) return Usage("no page container of that name");
      const size_t index = static_cast<size_t>(std::atoi(op.value.c_str()));
      for (size_t c = 0; c < box->child_count(); ++c) box->child_at(c)->SetVisible(c == index);
    } else if (op.kind == "text" || op.kind == "progress") {
      if (!SplitAt(op.value, '=', name, rest)) return Usage("expected NAME=VALUE");
      Control* c = window.FindControl(name);
      if (c == nullptr) return Usage("no control of that name");
      if (op.kind == "text") c->SetText(rest);
      else if (auto* p = dynamic_cast<toolkit::Progress*>(c)) p->SetValue(std::atof(rest.c_str()));
    } else if (op.kind == "attr" || op.kind == "parent-attr") {
      std::string assignment;
      if (!SplitAt(op.value, '.', name, assignment)) return Usage("expected NAME.ATTR=VALUE");
      std::string attr;
      if (!SplitAt(assignment, '=', attr, rest)) return Usage("expected NAME.ATTR=VALUE");
      Control* c = window.FindControl(name);
      if (c != nullptr && op.kind == "parent-attr") c = c->parent();
      if (c == nullptr) return Usage("no control of that name");
      c->SetAttribute(attr, rest);
    } else if (op.kind == "append") {
      if (!SplitAt(op.value, '=', name, rest)) return Usage("expected NAME=TAG[:ATTR=VALUE]");
      Control* sibling = window.FindControl(name);
      if (sibling == nullptr || sibling->parent() == nullptr) return Usage("no control of that name in a box");
      std::string tag = rest;
      std::string attrs;
      SplitAt(rest, ':', tag, attrs);
      auto control = window.CreateControl(tag);
      if (!control) return Usage("unknown control element");
      std::string attr;
      std::string value;
      if (!attrs.empty() && SplitAt(attrs, '=', attr, value)) control->SetAttribute(attr, value);
      sibling->parent()->Add(std::move(control));
    } else if (op.kind == "hide" || op.kind == "show") {
      for (Control* c : window.FindControls(op.value)) c->SetVisible(op.kind == "show");
    } else if (op.kind == "click") {
      if (!driver.Click(op.value)) return Usage("no shown control of that name to click");
    } else if (op.kind == "out") {
      if (!driver.SavePng(op.value)) {
        std::fprintf(stderr, "toolkit_render: cannot write %s\n", op.value.c_str());
        return 1;
      }
    } else if (op.kind == "rects") {
      window.EnsureLayout();
      std::string json = "[";
      std::string_view list = op.value;
      bool first = true;
      while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view one = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        for (Control* c : window.FindControls(one)) {
          if (!c->IsShownInWindow()) continue;
          const toolkit::Rect r = c->rect();
          char buf[160];
          std::snprintf(buf, sizeof buf, "%s{\"name\": \"%s\", \"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d}",
                        first ? "" : ", ", JsonEscape(one).c_str(), r.left, r.top, r.width(), r.height());
          json += buf;
          first = false;
        }
      }
      json += "]";
      std::printf("%s\n", json.c_str());
    } else {
      return Usage("unknown option");
    }
  }
  return 0;
}
