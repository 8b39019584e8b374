// MainWindow with real keyboard and mouse input at the X level, against a
// scripted server: the project area, the number and operation areas, the
// received SMS list and the clipboard. Every request is asserted as the exact
// bytes on the wire; a refusal is shown to have sent nothing by a later pack
// that does arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/support/demo_server.h"
#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

using namespace MainControl;

constexpr char kPrompt[] = "请下拉选择所要操作的项目";

// 乕 is the GBK pair 0x81 0x5B: its second byte is "[", so the name
// "乕-]尾" holds the bytes of "[-]" that are no separator.
constexpr char kTrailName[] = "乕-]尾";

// The items of 组合框1 after the prompt, in order.
const std::vector<std::string> kProjects = {
    "1001[-]短信测试[-]发送",        // 1: a sending project
    "1002[-]接收测试[-]接收",        // 2: a receiving project
    std::string("1003[-]") + kTrailName + "[-]接收",  // 3
    "1004[-][-]发送",                // 4: an empty name
    "1005[-]残缺",                   // 5: two pieces only
};

std::string ProjectListReply() {
  std::string all;
  for (const std::string& project : kProjects) all += (all.empty() ? "" : "[*]") + project;
  return "{\"code\":\"pall\",\"project\":\"" + all + "\"}";
}

std::string NumberRequest(const std::string& pid, const std::string& set, const std::string& length) {
  return "{\"code\":\"tmpnumber\",\"uid\":\"7\",\"pid\":\"" + pid + "\",\"set\":\"" + set + "\",\"length\":\"" +
         length + "\"}";
}

std::string UseRequest(const std::string& pid, const std::string& set, const std::string& sms) {
  return "{\"code\":\"random1\",\"uid\":\"7\",\"pid\":\"" + pid + "\",\"set\":\"" + set + "\",\"sms\":\"" + sms + "\"}";
}

// What a test does to MainWindow: controls by ID, real clicks and keys, and
// the information boxes it shows.
struct Driver {
  explicit Driver(ClientProcess& process) : driven(process) {}

  HWND Control(int id) { return driven.Control(main, id); }
  std::string Caption(int id) { return driven.Text(Control(id)); }
  bool Checked(int id) { return SendToClient(Control(id), BM_GETCHECK, 0, 0, "BM_GETCHECK") == BST_CHECKED; }

  bool Click(int id) {
    RECT r;
    GetWindowRect(Control(id), &r);
    return driven.ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // A button clicked by message, posted: a reaction that shows a box does
  // not return until the box is closed.
  void Press(int id) { PostMessageW(Control(id), BM_CLICK, 0, 0); }
  // A check box clicked until it shows the wanted state.
  bool SetCheck(int id, bool checked) {
    for (int attempt = 0; attempt < 3 && Checked(id) != checked; ++attempt) {
      if (!Click(id)) return false;
      WaitUntil([&] { return Checked(id) == checked; }, 5);
    }
    return Checked(id) == checked;
  }
  bool Pick(int index) { return driven.PickComboItem(Control(组合框1), index); }
  // Picks a project and waits for its captions (an item of fewer than three
  // pieces leaves them empty).
  bool PickProject(int index, const std::string& id) {
    return Pick(index) && WaitUntil([&] { return Caption(项目ID) == id; }, 10);
  }
  bool TypeInto(int id, const std::string& text) {
    SendToClient(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), "WM_SETTEXT");
    return driven.ClickControl(Control(id)) && driven.Type(text) &&
           WaitUntil([&] { return driven.Text(Control(id)) == text; });
  }
  void ClearText(int id) { SendToClient(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), "WM_SETTEXT"); }
  bool SelectNumber(int index) {
    HWND list = Control(列表框1);
    RECT r;
    GetWindowRect(list, &r);
    LRESULT height = SendToClient(list, LB_GETITEMHEIGHT, 0, 0, "LB_GETITEMHEIGHT");
    return driven.ClickAt(r.left + 30, r.top + 2 + static_cast<int>(height) * index + static_cast<int>(height) / 2) &&
           WaitUntil([&] { return SendToClient(list, LB_GETCURSEL, 0, 0, "LB_GETCURSEL") == index; }, 10);
  }
  // An information box: its text, its caption and whether it has an owner;
  // closed with OK.
  struct Box {
    std::string text, caption;
    bool owned = false;
  };
  Box TakeBox() {
    Box seen;
    HWND box = driven.WaitForMessageBox(20);
    if (!box) return {"(no box)", "", false};
    seen.text = driven.MessageBoxText(box);
    seen.caption = driven.Text(box);
    seen.owned = GetWindow(box, GW_OWNER) != nullptr;
    driven.PressOk(box);
    WaitUntil([&] { return !IsWindow(box); });
    return seen;
  }
  ClientProcess& driven;
  HWND main = nullptr;
};

// A logged-in MainWindow with the project list filled.
struct MainSession : Session, Driver {
  MainSession(const char* name, const std::string& address, const std::string& settings = "")
      : Session(name, address, settings), Driver(Session::client) {}

  bool Ready() {
    if (!Connected()) return false;
    main = client.WaitForWindow(kMainWindowClass);
    if (!main || !server.SendPack("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"30.00\",\"msg\":\"登陆成功\"}")) {
      return false;
    }
    if (!WaitUntil([&] { return IsWindowVisible(main) != FALSE; })) return false;
    HWND login = client.FindWindowOfClass(kLoginWindowClass);
    WaitUntil([&] { return !login || !IsWindowVisible(login); });
    if (!server.SendPack(ProjectListReply())) return false;
    return WaitUntil([&] { return client.ComboItems(Control(组合框1)).size() == kProjects.size() + 1; });
  }

  // The numbers the server hands out one by one, until 列表框1 shows them.
  bool GiveNumbers(const std::vector<std::string>& numbers) {
    for (const std::string& number : numbers) {
      if (!server.SendPack("{\"code\":\"tmpnumber\",\"number\":\"" + number + "\"}")) return false;
    }
    return WaitUntil([&] {
             std::vector<std::string> listed = client.ListBoxItems(Control(列表框1));
             return !listed.empty() && listed.back() == numbers.back();
           });
  }
  // The packs sent from now on.
  void MarkPacks() { mark_ = server.Packs().size(); }
  std::vector<std::string> PacksSinceMark() {
    std::vector<std::string> packs = server.Packs();
    return std::vector<std::string>(packs.begin() + static_cast<long>(std::min(mark_, packs.size())), packs.end());
  }
  // The next pack after the mark.
  std::string NextPack() {
    if (!server.WaitForPacks(mark_ + 1)) return "(none)";
    std::string pack = server.Packs()[mark_];
    ++mark_;
    return pack;
  }
  // Nothing was sent since the mark: 按钮_更新项目's request is the next
  // pack, and no box is open.
  void ExpectNothingSentThenTheUpdate() {
    EXPECT_EQ(client.FindWindowOfClass("#32770"), nullptr);
    Press(按钮_更新项目);
    EXPECT_EQ(NextPack(), kProjectListRequest);
  }

 private:
  size_t mark_ = 0;
};

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
  return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return value == a; });
}

std::string LengthOf(const std::string& request) {
  size_t at = request.find("\"length\":\"");
  if (at == std::string::npos) return "(none)";
  at += 10;
  return request.substr(at, request.find('"', at) - at);
}

TEST(MainWindowInput, NumberRequestsCarryTheRestrictionChosen) {
  MainSession s("numbers", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.PickProject(2, "1002"));
  struct Case {
    const char* name;
    int restriction;  // 0, 选择框3 (carrier) or 选择框4 (segment)
    int carrier;      // item of 组合框2
    const char* segment;
    const char* named;  // for 按钮_指定取手机号, else null
    const char* request;  // exact, or null for a carrier's prefix
    std::initializer_list<const char*> prefixes;
  };
  const std::initializer_list<const char*> k移动 = {"134", "135", "136", "137", "138", "139", "147",
                                                    "150", "151", "152", "157", "158", "159", "178",
                                                    "182", "183", "184", "187", "188"};
  const std::initializer_list<const char*> k联通 = {"130", "131", "132", "155", "156", "185", "186", "145", "176"};
  const std::initializer_list<const char*> k电信 = {"133", "153", "177", "180", "181", "189"};
  const Case cases[] = {
      {"no restriction", 0, 0, "", nullptr, R"({"code":"tmpnumber","uid":"7","pid":"1002","set":"","length":""})", {}},
      {"segment typed", 选择框4, 0, "1589", nullptr,
       R"({"code":"tmpnumber","uid":"7","pid":"1002","set":"","length":"1589"})", {}},
      {"segment empty", 选择框4, 0, "", nullptr, R"({"code":"tmpnumber","uid":"7","pid":"1002","set":"","length":""})",
       {}},
      {"carrier 移动", 选择框3, 0, "", nullptr, nullptr, k移动},
      {"carrier 联通", 选择框3, 1, "", nullptr, nullptr, k联通},
      {"carrier 电信", 选择框3, 2, "", nullptr, nullptr, k电信},
      {"named number", 选择框3, 1, "", "13800001111",
       R"({"code":"tmpnumber","uid":"7","pid":"1002","set":"13800001111","length":""})", {}},
  };
  s.MarkPacks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(s.SetCheck(选择框3, c.restriction == 选择框3));
    ASSERT_TRUE(s.SetCheck(选择框4, c.restriction == 选择框4));
    if (c.restriction == 选择框3) {
      ASSERT_TRUE(s.client.PickComboItem(s.Control(组合框2), c.carrier));
      const char* names[] = {"移动", "联通", "电信"};
      ASSERT_TRUE(WaitUntil([&] { return s.Caption(组合框2) == names[c.carrier]; }));
    }
    if (*c.segment) {
      ASSERT_TRUE(s.TypeInto(编辑框2, c.segment));
    } else {
      s.ClearText(编辑框2);
    }
    if (c.named) {
      ASSERT_TRUE(s.TypeInto(编辑框7, c.named));
      s.Press(按钮_指定取手机号);
    } else {
      s.Press(按钮_取手机号);
    }
    std::string request = s.NextPack();
    if (c.request) {
      EXPECT_EQ(request, c.request);
    } else {
      EXPECT_EQ(request, NumberRequest("1002", "", LengthOf(request)));
      EXPECT_TRUE(OneOf(LengthOf(request), c.prefixes)) << request;
    }
  }
  EXPECT_TRUE(s.PacksSinceMark().empty());
}

TEST(MainWindowInput, TheTwoRestrictionsExcludeEachOther) {
  MainSession s("restrictions", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  struct Step {
    int click;
    bool carrier, segment;  // 选择框3, 选择框4 after the click
  };
  const Step steps[] = {
      {选择框3, true, false}, {选择框4, false, true}, {选择框3, true, false},
      {选择框3, false, false},  // unchecking one leaves the other unchecked
      {选择框4, false, true},   {选择框4, false, false},
  };
  for (const Step& step : steps) {
    bool before = s.Checked(step.click);
    ASSERT_TRUE(s.Click(step.click));
    ASSERT_TRUE(WaitUntil([&] { return s.Checked(step.click) != before; }, 10));
    EXPECT_EQ(s.Checked(选择框3), step.carrier);
    EXPECT_EQ(s.Checked(选择框4), step.segment);
  }
}

TEST(MainWindowInput, UseRequestsSendTheSelectedNumberAndTheTextOfASendingProject) {
  MainSession s("use", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  // A receiving project: "sms" is empty even with text in 编辑框1.
  ASSERT_TRUE(s.PickProject(2, "1002"));
  ASSERT_TRUE(s.GiveNumbers({"13900000001", "13900000002"}));
  ASSERT_TRUE(s.TypeInto(编辑框1, "hello"));
  ASSERT_TRUE(s.SelectNumber(1));
  s.TakeBox();  // the auto-copy box
  s.MarkPacks();
  s.Press(按钮_使用此手机号操作);
  EXPECT_EQ(s.NextPack(), UseRequest("1002", "13900000002", ""));

  // A sending project: the text as typed, its line break as CR LF.
  ASSERT_TRUE(s.PickProject(1, "1001"));
  EXPECT_TRUE(s.Checked(选择框1));
  EXPECT_TRUE(s.client.ListBoxItems(s.Control(列表框1)).empty());
  ASSERT_TRUE(s.GiveNumbers({"13900000003"}));
  s.ClearText(编辑框1);
  ASSERT_TRUE(s.client.ClickControl(s.Control(编辑框1)));
  ASSERT_TRUE(s.client.Type("code 1"));
  ASSERT_TRUE(s.client.Key("Return"));
  ASSERT_TRUE(s.client.Type("bye"));
  ASSERT_TRUE(WaitUntil([&] { return s.client.Text(s.Control(编辑框1)) == "code 1\r\nbye"; }));
  ASSERT_TRUE(s.SetCheck(选择框2, false));
  ASSERT_TRUE(s.SelectNumber(0));
  s.Press(按钮_使用此手机号操作);
  EXPECT_EQ(s.NextPack(), UseRequest("1001", "13900000003", "code 1\\r\\nbye"));
}

TEST(MainWindowInput, RefusalsShowTheirBoxAndSendNothing) {
  MainSession s("refusals", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  struct Case {
    const char* name;
    int project;  // item of 组合框1 to pick first, 0 for none
    int button;
    const char* box;
  };
  const Case cases[] = {
      {"random number without a project", 0, 按钮_取手机号, "请先选择所要操作的项目！"},
      {"named number without a project", 0, 按钮_指定取手机号, "请先选择所要操作的项目！"},
      {"named number without a number", 2, 按钮_指定取手机号, "请先在指定号码框中输入要取的手机号！"},
      {"use without a number selected", 2, 按钮_使用此手机号操作, "请在号码列表选择需要用到的手机号"},
      {"use for a sending project without text", 1, 按钮_使用此手机号操作, "此项目为发送短信项目，请先编辑好短信！"},
  };
  ASSERT_TRUE(s.SetCheck(选择框2, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.project) {
      ASSERT_TRUE(s.PickProject(c.project, c.project == 1 ? "1001" : "1002"));
      if (c.button == 按钮_使用此手机号操作 && c.project == 1) {
        ASSERT_TRUE(s.GiveNumbers({"13700000001"}));
        ASSERT_TRUE(s.SelectNumber(0));
      }
    }
    s.MarkPacks();
    s.Press(c.button);
    MainSession::Box box = s.TakeBox();
    EXPECT_EQ(box.text, c.box);
    EXPECT_EQ(box.caption, "信息：");
    EXPECT_FALSE(box.owned);
    s.ExpectNothingSentThenTheUpdate();
  }
}

TEST(MainWindowInput, PickingAProjectFillsTheCaptionsFromItsPieces) {
  MainSession s("projects", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  EXPECT_EQ(s.Caption(组合框1), kPrompt);
  ASSERT_TRUE(s.GiveNumbers({"13600000001"}));
  struct Case {
    int item;
    const char* id;
    std::string name;
    bool sending;
  };
  const Case cases[] = {
      {1, "1001", "短信测试", true},
      {2, "1002", "接收测试", false},
      {2, "1002", "接收测试", false},  // the item already shown
      {3, "1003", kTrailName, false},   // split on characters, not bytes
      {4, "1004", "", true},            // an empty name piece
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(s.PickProject(c.item, c.id));
    EXPECT_EQ(s.Caption(项目名称), c.name);
    EXPECT_EQ(s.Checked(选择框1), c.sending);
    EXPECT_TRUE(s.client.ListBoxItems(s.Control(列表框1)).empty());
    ASSERT_TRUE(s.GiveNumbers({"1360000000" + std::to_string(c.item)}));
  }
  // The prompt empties the captions and 列表框1; 选择框1 stays as it was.
  ASSERT_TRUE(s.Checked(选择框1));
  ASSERT_TRUE(s.Pick(0));
  ASSERT_TRUE(WaitUntil([&] { return s.Caption(项目ID).empty(); }));
  EXPECT_TRUE(s.Caption(项目名称).empty());
  EXPECT_TRUE(s.Checked(选择框1));
  EXPECT_TRUE(s.client.ListBoxItems(s.Control(列表框1)).empty());
  // Fewer than three pieces: no project, and the program goes on.
  ASSERT_TRUE(s.PickProject(2, "1002"));
  ASSERT_TRUE(s.Pick(5));
  ASSERT_TRUE(WaitUntil([&] { return s.Caption(项目ID).empty(); }));
  EXPECT_TRUE(s.Caption(项目名称).empty());
  EXPECT_TRUE(s.client.Running());
}

TEST(MainWindowInput, OpeningTheListEmptiesTheAreaAndEscClosesOnlyTheList) {
  MainSession s("dropdown", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.PickProject(1, "1001"));
  ASSERT_TRUE(s.GiveNumbers({"13500000001"}));
  ASSERT_TRUE(s.Click(组合框1));
  ASSERT_TRUE(WaitUntil([&] { return s.Caption(项目ID).empty(); }));
  EXPECT_TRUE(s.Caption(项目名称).empty());
  EXPECT_TRUE(s.client.ListBoxItems(s.Control(列表框1)).empty());
  EXPECT_TRUE(s.Checked(选择框1));
  // Esc goes to the open list, which closes; the window stays.
  HWND list = s.client.FindWindowOfClass("ComboLBox");
  ASSERT_TRUE(list && IsWindowVisible(list));
  ASSERT_TRUE(s.client.Key("Escape"));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(list); }));
  EXPECT_TRUE(IsWindowVisible(s.main));
  // The list still shows the entry, but no project is chosen.
  EXPECT_EQ(s.Caption(组合框1), kProjects[0]);
  s.MarkPacks();
  s.Press(按钮_取手机号);
  EXPECT_EQ(s.TakeBox().text, "请先选择所要操作的项目！");
  s.ExpectNothingSentThenTheUpdate();
}

TEST(MainWindowInput, ARefillShowsThePromptAndKeepsTheChosenProject) {
  MainSession s("refill", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.PickProject(1, "1001"));
  ASSERT_TRUE(s.GiveNumbers({"13400000001"}));
  s.MarkPacks();
  ASSERT_TRUE(s.Click(按钮_更新项目));
  EXPECT_EQ(s.NextPack(), kProjectListRequest);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"pall\",\"project\":\"2001[-]新项目[-]接收\"}"));
  ASSERT_TRUE(WaitUntil([&] { return s.client.ComboItems(s.Control(组合框1)).size() == 2; }));
  EXPECT_EQ(s.client.ComboItems(s.Control(组合框1)), (std::vector<std::string>{kPrompt, "2001[-]新项目[-]接收"}));
  EXPECT_TRUE(WaitUntil([&] { return s.Caption(组合框1) == kPrompt; }));
  EXPECT_EQ(s.Caption(项目ID), "1001");
  EXPECT_EQ(s.Caption(项目名称), "短信测试");
  EXPECT_TRUE(s.Checked(选择框1));
  EXPECT_EQ(s.client.ListBoxItems(s.Control(列表框1)), (std::vector<std::string>{"13400000001"}));
  // The chosen project is still the one asked for.
  ASSERT_TRUE(s.SetCheck(选择框3, false));
  ASSERT_TRUE(s.SetCheck(选择框4, false));
  s.Press(按钮_取手机号);
  EXPECT_EQ(s.NextPack(), NumberRequest("1001", "", ""));
}

TEST(MainWindowInput, TheNumberListHoldsFourDistinctNumbersAndEmptiesOnRequest) {
  MainSession s("four", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  HWND list = s.Control(列表框1);
  ASSERT_TRUE(s.GiveNumbers({"1", "2", "3", "2", "4"}));
  EXPECT_EQ(s.client.ListBoxItems(list), (std::vector<std::string>{"1", "2", "3", "4"}));
  ASSERT_TRUE(s.GiveNumbers({"5"}));
  EXPECT_EQ(s.client.ListBoxItems(list), (std::vector<std::string>{"5"}));
  ASSERT_TRUE(s.Click(按钮_清空手机号));
  EXPECT_TRUE(WaitUntil([&] { return s.client.ListBoxItems(list).empty(); }));
  // Again on the empty list: nothing happens, the program goes on.
  ASSERT_TRUE(s.Click(按钮_清空手机号));
  s.MarkPacks();
  s.ExpectNothingSentThenTheUpdate();
  // 图形按钮2 does nothing either.
  s.Press(图形按钮2);
  s.ExpectNothingSentThenTheUpdate();
  EXPECT_TRUE(IsWindowVisible(s.main));
  EXPECT_FALSE(IsIconic(s.main));
}

TEST(MainWindowInput, SelectingANumberCopiesItAndShowsItOnlyWithAutoCopy) {
  MainSession s("autocopy", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.GiveNumbers({"13300000001", "13300000002"}));
  ASSERT_TRUE(SetClipboardText("marker"));
  ASSERT_TRUE(s.Checked(选择框2));
  ASSERT_TRUE(s.SelectNumber(1));
  MainSession::Box box = s.TakeBox();
  EXPECT_EQ(box.text, "13300000002");
  EXPECT_EQ(box.caption, "信息：");
  EXPECT_FALSE(box.owned);
  EXPECT_EQ(ClipboardText(), "13300000002");

  ASSERT_TRUE(SetClipboardText("marker"));
  ASSERT_TRUE(s.SetCheck(选择框2, false));
  ASSERT_TRUE(s.SelectNumber(0));
  s.MarkPacks();
  s.ExpectNothingSentThenTheUpdate();  // and no box
  EXPECT_EQ(ClipboardText(), "marker");
}

TEST(MainWindowInput, APushedSmsIsARowAndARightClickOnItCopiesItsText) {
  MainSession s("sms", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  HWND list = s.Control(超级列表框1);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"receive\",\"pid\":\"1002\",\"number\":\"13900000009\",\"msg\":\"您的验证码是 4321\"}"));
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"receive\",\"pid\":\"1001\",\"number\":\"13900000008\",\"msg\":\"第二条\"}"));
  ASSERT_TRUE(WaitUntil([&] { return s.client.ListViewCount(list) == 2; }));
  EXPECT_TRUE(s.client.WaitForLogMessage(">[您的验证码是 4321]"));
  EXPECT_EQ(s.client.ListViewText(list, 0, 0), "1002");
  EXPECT_EQ(s.client.ListViewText(list, 0, 1), "13900000009");
  EXPECT_EQ(s.client.ListViewText(list, 0, 2), "您的验证码是 4321");
  EXPECT_EQ(s.client.ListViewText(list, 1, 2), "第二条");

  // A right press on column 0 selects the row and copies its SMS text.
  ASSERT_TRUE(SetClipboardText("marker"));
  RECT row = s.client.ListViewRowOnScreen(list, 1);
  ASSERT_LT(row.top, row.bottom);
  ASSERT_TRUE(s.client.ClickAt(row.left + 20, (row.top + row.bottom) / 2, 3));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == "第二条"; }));
  EXPECT_EQ(s.client.ListViewSelection(list), 1);

  // Outside column 0 too it is the row under the pointer, and nothing goes
  // to the server.
  ASSERT_TRUE(SetClipboardText("marker"));
  row = s.client.ListViewRowOnScreen(list, 0);
  s.MarkPacks();
  ASSERT_TRUE(s.client.ClickAt(row.left + 400, (row.top + row.bottom) / 2, 3));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == "您的验证码是 4321"; }));
  EXPECT_EQ(s.client.ListViewSelection(list), 0);
  s.ExpectNothingSentThenTheUpdate();
  s.client.Screenshot("main-window-sms");
}

TEST(MainWindowInput, PressingTheBackgroundALabelAPictureOrAGroupBoxDragsTheWindow) {
  MainSession s("drag", NextTestAddress());
  ASSERT_TRUE(s.Ready());
  struct Case {
    const char* what;
    int x, y;  // in the window
  };
  const Case cases[] = {
      {"background between the group boxes", 263, 350},
      {"label 标签3", 39, 326},
      {"title picture 标签1", 400, 17},
      {"group box 分组框1", 560, 497},
      {"transparent label 透明标签2", 60, 490},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RECT before;
    GetWindowRect(s.main, &before);
    int x = before.left + c.x;
    int y = before.top + c.y;
    ASSERT_TRUE(s.client.XRun("mousemove " + std::to_string(x) + " " + std::to_string(y)));
    ASSERT_TRUE(s.client.XRun("sleep 0.2 mousedown 1 sleep 0.2 mousemove " + std::to_string(x + 40) + " " +
                              std::to_string(y + 30) + " sleep 0.2 mouseup 1"));
    EXPECT_TRUE(WaitUntil([&] {
      RECT after;
      GetWindowRect(s.main, &after);
      return after.left == before.left + 40 && after.top == before.top + 30;
    }, 10));
  }
}

double Money(const std::string& caption) { return caption.empty() ? -1 : std::atof(caption.c_str()); }

TEST(DemoServerInput, AWholeJourneyFromRegistrationToASentSms) {
  ClientProcess client("journey");
  DemoServer server(NextTestAddress(), "--sms-delay-ms 300");
  ASSERT_TRUE(server.Start()) << server.Log();
  ClientOptions options;
  options.serverAddress = server.Address();
  ASSERT_TRUE(client.Start(options));
  ASSERT_TRUE(client.WaitForLogMessage(" > [请求与服务器连接]....")) << server.Log();
  Driver d(client);
  d.main = client.WaitForWindow(kMainWindowClass);
  namespace L = LoginControl;
  namespace R = RegisterControl;

  // Register through RegisterWindow, typing every field.
  HWND login = client.WaitForWindow(kLoginWindowClass);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
  PostMessageW(client.Control(login, L::图形按钮2), BM_CLICK, 0, 0);
  HWND registration = client.WaitForWindow(kRegisterWindowClass);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(registration) != FALSE; }));
  auto typeInto = [&](HWND field, const std::string& text) {
    SendToClient(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), "WM_SETTEXT");
    return client.ClickControl(field) && client.Type(text) && WaitUntil([&] { return client.Text(field) == text; });
  };
  ASSERT_TRUE(typeInto(client.Control(registration, R::编辑框_注册账号), "journey1"));
  ASSERT_TRUE(typeInto(client.Control(registration, R::编辑框_注册密码), "pw12345"));
  ASSERT_TRUE(typeInto(client.Control(registration, R::编辑框_注册邮箱), "j@example.com"));
  PostMessageW(client.Control(registration, R::图形按钮_注册), BM_CLICK, 0, 0);
  ASSERT_TRUE(client.WaitForLogMessage(">[注册成功]")) << server.Log();
  PostMessageW(client.Control(registration, R::图形按钮_已有账号), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));

  // A wrong password first, then the right one.
  HWND account = client.Control(login, L::编辑框1);
  HWND password = client.Control(login, L::编辑框2);
  ASSERT_TRUE(typeInto(account, "journey1"));
  ASSERT_TRUE(typeInto(password, "nope"));
  PostMessageW(client.Control(login, L::登录按钮), BM_CLICK, 0, 0);
  Driver::Box refused = d.TakeBox();
  EXPECT_EQ(refused.text, "登录密码错误");
  EXPECT_EQ(refused.caption, "信息：");
  EXPECT_FALSE(IsWindowVisible(d.main));
  ASSERT_TRUE(typeInto(password, "pw12345"));
  PostMessageW(client.Control(login, L::登录按钮), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(d.main) != FALSE; })) << server.Log();
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(login); }));
  ASSERT_TRUE(WaitUntil([&] { return Money(d.Caption(余额)) > 0; }));
  double balance = Money(d.Caption(余额));

  // The projects, a receiving one, a random number and its use.
  ASSERT_TRUE(d.Click(按钮_更新项目));
  ASSERT_TRUE(WaitUntil([&] { return client.ComboItems(d.Control(组合框1)).size() == 9; })) << server.Log();
  EXPECT_EQ(client.ComboItems(d.Control(组合框1))[1], "1001[-]淘宝[-]接收");
  ASSERT_TRUE(d.PickProject(1, "1001"));
  EXPECT_EQ(d.Caption(项目名称), "淘宝");
  EXPECT_FALSE(d.Checked(选择框1));
  ASSERT_TRUE(d.Click(按钮_取手机号));
  ASSERT_TRUE(WaitUntil([&] { return client.ListBoxItems(d.Control(列表框1)).size() == 1; })) << server.Log();
  std::string number = client.ListBoxItems(d.Control(列表框1))[0];
  ASSERT_TRUE(d.SelectNumber(0));
  EXPECT_EQ(d.TakeBox().text, number);
  ASSERT_TRUE(d.Click(按钮_使用此手机号操作));
  HWND sms = d.Control(超级列表框1);
  ASSERT_TRUE(WaitUntil([&] { return client.ListViewCount(sms) == 1; })) << server.Log();
  EXPECT_EQ(client.ListViewText(sms, 0, 0), "1001");
  EXPECT_EQ(client.ListViewText(sms, 0, 1), number);
  std::string text = client.ListViewText(sms, 0, 2);
  EXPECT_NE(text.find("验证码"), std::string::npos) << text;
  ASSERT_TRUE(WaitUntil([&] { return Money(d.Caption(余额)) < balance; })) << d.Caption(余额);
  balance = Money(d.Caption(余额));
  ASSERT_TRUE(SetClipboardText("marker"));
  RECT row = client.ListViewRowOnScreen(sms, 0);
  ASSERT_TRUE(client.ClickAt(row.left + 20, (row.top + row.bottom) / 2, 3));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == text; }));

  // A sending project: a number, the SMS text, and its use.
  ASSERT_TRUE(d.PickProject(2, "1002"));
  EXPECT_TRUE(d.Checked(选择框1));
  ASSERT_TRUE(d.Click(按钮_取手机号));
  ASSERT_TRUE(WaitUntil([&] { return client.ListBoxItems(d.Control(列表框1)).size() == 1; })) << server.Log();
  ASSERT_TRUE(d.SetCheck(选择框2, false));
  ASSERT_TRUE(d.SelectNumber(0));
  ASSERT_TRUE(d.TypeInto(编辑框1, "hello from the journey"));
  ASSERT_TRUE(d.Click(按钮_使用此手机号操作));
  // The server's own record (UTF-8): the text arrived whole, 22 characters.
  const std::string sent = reinterpret_cast<const char*>(u8"短信已发送 (22 字)");
  EXPECT_TRUE(WaitUntil([&] { return server.Log().find(sent) != std::string::npos; })) << server.Log();
  EXPECT_TRUE(WaitUntil([&] { return Money(d.Caption(余额)) < balance; })) << d.Caption(余额);
  client.Screenshot("main-window-demo-journey");
}

}  // namespace
