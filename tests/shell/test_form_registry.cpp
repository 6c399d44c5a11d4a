// The loaded-window registry: load order, unloading by destruction, refresh and named operations.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "base/gui/FormRegistry.h"

namespace {

TEST(FormRegistry, KeepsLoadOrderAndForgetsDestroyedWindows) {
  std::vector<std::string> refreshed;
  auto a = std::make_unique<QWidget>();
  auto b = std::make_unique<QWidget>();
  auto c = std::make_unique<QWidget>();
  RegisterForm(a.get(), "frmA", [&] { refreshed.push_back("A"); });
  RegisterForm(b.get(), "frmB");  // no refresh operation
  RegisterForm(c.get(), "frmC", [&] { refreshed.push_back("C"); },
               {{"UpdateFreqsAndRRs", [&] { refreshed.push_back("C+"); }}});
  EXPECT_EQ(LoadedFormNames(), (std::vector<std::string>{"frmA", "frmB", "frmC"}));
  EXPECT_TRUE(IsFormLoaded("frmB"));
  EXPECT_FALSE(IsFormLoaded("frmb"));  // names compare exactly

  EXPECT_TRUE(RefreshForm("frmC"));
  EXPECT_FALSE(RefreshForm("frmB"));
  EXPECT_TRUE(CallFormOp("frmC", "UpdateFreqsAndRRs"));
  EXPECT_FALSE(CallFormOp("frmA", "UpdateFreqsAndRRs"));
  EXPECT_EQ(refreshed, (std::vector<std::string>{"C", "C+"}));

  b.reset();  // a closed window is no longer loaded
  EXPECT_FALSE(IsFormLoaded("frmB"));
  EXPECT_EQ(FindForm("frmB"), nullptr);
  UnregisterForm(a.get());
  EXPECT_EQ(LoadedFormNames(), (std::vector<std::string>{"frmC"}));
  EXPECT_EQ(FindForm("frmC"), c.get());
  c.reset();
  EXPECT_TRUE(LoadedFormNames().empty());
}

TEST(FormRegistry, ListenersHearLoadAndUnload) {
  std::vector<std::pair<std::string, bool>> heard;
  int id = AddFormListener([&](const std::string& name, bool loaded) { heard.emplace_back(name, loaded); });
  {
    QWidget w;
    RegisterForm(&w, "frmX");
  }
  RemoveFormListener(id);
  QWidget after;
  RegisterForm(&after, "frmY");
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, bool>>{{"frmX", true}, {"frmX", false}}));
}

}  // namespace
