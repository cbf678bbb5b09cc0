/*
 * Keeps the site's whole style in one raw string literal, so handing it out builds and copies
 * nothing, and the returned view stays valid for the life of the program. The text falls into two
 * layers: palettes of custom properties come first, and the rules after them take their theme
 * colours through var(). The dark palette sits in a media query and sets the same names again, so
 * a rule needs no dark variant of its own. A colour added to the light palette alone would keep
 * its light value on a dark page.
 */
#include "docsite/web/stylesheet.h"

namespace osmerin::docsite {

// Several colours serve in two roles, so a change must be checked in each. A filled button writes
// --back on --link: white on #0b57b0 in light, #16181c on #8db8ff in dark. A mark inherits its
// text colour, so body text, and links in .g2, must stay readable on --mark. Each .st- class needs
// its -fg and -bg pair in both palettes, and .problem borrows --withdrawn-fg. For narrow screens,
// long words break anywhere, flex rows wrap and a wide table scrolls inside .table. With
// border-box the 960px body includes its 16px side padding, leaving 928px for content.
std::string_view stylesheet() {
    // Colours are chosen for a contrast of at least 4.5:1 on their own
    // background, in both schemes.
    return R"css(:root {
  color-scheme: light dark;
  --text: #1b1b1b; --muted: #525252; --back: #ffffff; --panel: #f3f4f6; --line: #d4d4d8;
  --link: #0b57b0; --visited: #6b3fa0; --mark: #ffe873; --focus: #c2410c;
  --current-fg: #0f5c2e; --current-bg: #dcf3e4; --upcoming-fg: #1e4e9c; --upcoming-bg: #e1ebfb;
  --replaced-fg: #7a3e00; --replaced-bg: #fdebd3; --withdrawn-fg: #a01616; --withdrawn-bg: #fbe1e1;
  --unknown-fg: #404040; --unknown-bg: #e8e8e8;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #e8e8e8; --muted: #b4b4b4; --back: #16181c; --panel: #22252b; --line: #3c4048;
    --link: #8db8ff; --visited: #c9a6ff; --mark: #4d3d00; --focus: #ffb36b;
    --current-fg: #9be3b4; --current-bg: #143a24; --upcoming-fg: #a9c8ff; --upcoming-bg: #172c4f;
    --replaced-fg: #ffc98a; --replaced-bg: #45290b; --withdrawn-fg: #ffaaaa; --withdrawn-bg: #4a1616;
    --unknown-fg: #d0d0d0; --unknown-bg: #34373d;
  }
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body {
  margin: 0 auto; padding: 0 16px 24px; max-width: 960px;
  font: 16px/1.65 system-ui, "Noto Sans CJK SC", "PingFang SC", "Microsoft YaHei", sans-serif;
  color: var(--text); background: var(--back); overflow-wrap: anywhere;
}
a { color: var(--link); }
a:visited { color: var(--visited); }
:focus-visible { outline: 3px solid var(--focus); outline-offset: 2px; }
h1 { font-size: 1.45rem; line-height: 1.3; margin: 16px 0 8px; }
h2 { font-size: 1.15rem; margin: 20px 0 6px; }
code { background: var(--panel); padding: 0 4px; border-radius: 3px; }
header.top { border-bottom: 1px solid var(--line); padding: 10px 0 12px; }
header.top nav { display: flex; flex-wrap: wrap; gap: 4px 16px; align-items: baseline; }
header.top .site { font-weight: 600; margin-right: auto; }
form.search { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; margin-top: 10px; }
form.search label { font-weight: 600; }
input, button, textarea { font: inherit; color: inherit; }
input[type=search], textarea {
  background: var(--back); border: 1px solid var(--muted); border-radius: 6px; padding: 6px 10px;
}
input[type=search] { flex: 1 1 140px; min-width: 0; }
textarea { width: 100%; }
input[type=submit], .button {
  display: inline-block; padding: 6px 16px; border-radius: 6px; border: 1px solid var(--link);
  background: var(--link); color: var(--back); text-decoration: none; cursor: pointer;
}
.button.plain, input[type=submit].plain { background: transparent; color: var(--link); }
.summary, .meta, footer.foot, .note { color: var(--muted); }
ol.results { list-style: none; padding: 0; margin: 8px 0; }
ol.results li { padding: 10px 0; border-bottom: 1px solid var(--line); }
.g1 { color: var(--muted); margin-right: 6px; }
.g2 a { font-size: 1.05rem; }
.g2 font, mark { background: var(--mark); color: inherit; border-radius: 2px; }
.meta { font-size: 0.9rem; }
.passage { margin: 4px 0 0; }
.badge {
  display: inline-block; font-size: 0.85rem; line-height: 1.5; padding: 0 8px; margin-left: 6px;
  border-radius: 999px; border: 1px solid currentColor; white-space: nowrap;
}
.st-current { color: var(--current-fg); background: var(--current-bg); }
.st-upcoming { color: var(--upcoming-fg); background: var(--upcoming-bg); }
.st-replaced { color: var(--replaced-fg); background: var(--replaced-bg); }
.st-withdrawn { color: var(--withdrawn-fg); background: var(--withdrawn-bg); }
.st-unknown { color: var(--unknown-fg); background: var(--unknown-bg); }
dl.fields { display: grid; grid-template-columns: max-content 1fr; gap: 4px 16px; margin: 12px 0; }
dl.fields dt { color: var(--muted); }
dl.fields dd { margin: 0; }
dl.fields .badge { margin-left: 0; }
.actions { display: flex; flex-wrap: wrap; gap: 10px; margin: 16px 0; }
nav.pages { margin: 12px 0; display: flex; flex-wrap: wrap; gap: 4px 12px; }
.table { overflow-x: auto; }
table { border-collapse: collapse; min-width: 100%; }
th, td { border: 1px solid var(--line); padding: 4px 8px; text-align: left; vertical-align: top; }
th { background: var(--panel); }
.problem { color: var(--withdrawn-fg); }
footer.foot { border-top: 1px solid var(--line); margin-top: 24px; padding-top: 10px; font-size: 0.9rem; }
)css";
}

}  // namespace osmerin::docsite
