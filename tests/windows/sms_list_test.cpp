// The rows of 超级列表框1 as the program keeps them: a hostile or broken
// server pushing the largest SMS a pack can carry, again and again, must not
// exhaust the 32-bit program, and what a row keeps is cut on a character
// boundary, so the copied text is never half a character.
#include "ui/sms_list.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

namespace {

// A hidden owner-data report list view for the rows, so that a row can be
// selected and its text copied as a right-click would.
struct ListFixture {
  ListFixture() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 400, 200, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
    sms.Attach(list);
  }
  ~ListFixture() { DestroyWindow(list); }
  std::string TextOfRow(int row) {
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    std::string text = "(none selected)";
    sms.SelectedText(text);
    return text;
  }
  HWND list = nullptr;
  SmsList sms;
};

TEST(SmsList, AFloodOfTheLargestPushesStaysWithinTheProgramsMemory) {
  ListFixture f;
  ASSERT_NE(f.list, nullptr);
  // 700 texts of a whole pack each: 2.8 GB if kept, more than a 32-bit
  // program has.
  const std::string huge(0x3FFFFF, 'x');
  for (int i = 0; i < 700; ++i) f.sms.Append({huge, huge, huge});
  f.sms.Publish();
  EXPECT_EQ(f.sms.Count(), 700u);
  EXPECT_EQ(f.TextOfRow(699), std::string(SmsList::kMaxTextBytes, 'x'));
}

TEST(SmsList, ARowKeepsWholeCharactersUpToItsBound) {
  ListFixture f;
  ASSERT_NE(f.list, nullptr);
  const size_t bound = SmsList::kMaxTextBytes;
  // "中" is two bytes in GBK; an odd start puts the bound inside a character.
  std::string wide;
  while (wide.size() < bound + 8) wide += "中";
  struct Case {
    const char* name;
    std::string text, kept;
  };
  const Case cases[] = {
      {"short", "您的验证码是 4321", "您的验证码是 4321"},
      {"exactly the bound", std::string(bound, 'a'), std::string(bound, 'a')},
      {"one byte over", std::string(bound + 1, 'a'), std::string(bound, 'a')},
      {"bound inside a character", "a" + wide, "a" + wide.substr(0, bound - 2)},
      {"bound between characters", wide, wide.substr(0, bound)},
  };
  int row = 0;
  for (const Case& c : cases) f.sms.Append({"1001", "13900000001", c.text});
  f.sms.Append({std::string(300, '9'), std::string(300, '8'), "ids"});
  f.sms.Publish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string kept = f.TextOfRow(row++);
    EXPECT_EQ(kept.size(), c.kept.size());
    EXPECT_TRUE(kept == c.kept);
  }
  // The id and the number are cut to theirs; the list shows what is kept.
  char cell[512] = {};
  NMLVDISPINFOA info = {};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = row;
  info.item.pszText = cell;
  info.item.cchTextMax = sizeof cell;
  f.sms.FillItemText(info);
  EXPECT_EQ(std::string(cell), std::string(SmsList::kMaxIdBytes, '9'));
  info.item.iSubItem = 1;
  f.sms.FillItemText(info);
  EXPECT_EQ(std::string(cell), std::string(SmsList::kMaxIdBytes, '8'));
}

}  // namespace
