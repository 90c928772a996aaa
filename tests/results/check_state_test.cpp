#include "results/check_state.h"

#include <gtest/gtest.h>

namespace salvage::results {
namespace {

// Root
//  +- A
//  |   +- A1
//  |   +- A2
//  +- B
class ToggleCheck : public ::testing::Test {
protected:
    ResultsTree tree;
    TreeItem root = tree.insertItem(kNoItem, "Root", kRootImage);
    TreeItem a = tree.insertItem(root, "A");
    TreeItem a1 = tree.insertItem(a, "A1");
    TreeItem a2 = tree.insertItem(a, "A2");
    TreeItem b = tree.insertItem(root, "B");

    std::vector<CheckState> states() const {
        return {tree.checkState(root), tree.checkState(a), tree.checkState(a1), tree.checkState(a2),
                tree.checkState(b)};
    }
};

constexpr auto U = CheckState::Unchecked, C = CheckState::Checked, P = CheckState::Partly;

TEST_F(ToggleCheck, CheckingALeafMakesAncestorsPartlyThenChecked) {
    toggleCheck(tree, a1);
    EXPECT_EQ(states(), (std::vector<CheckState>{P, P, C, U, U}));
    toggleCheck(tree, a2);
    EXPECT_EQ(states(), (std::vector<CheckState>{P, C, C, C, U}));
    toggleCheck(tree, b);
    EXPECT_EQ(states(), (std::vector<CheckState>{C, C, C, C, C}));
}

TEST_F(ToggleCheck, APartlyCheckedFolderUnchecksWithEverythingBelow) {
    toggleCheck(tree, a1);
    toggleCheck(tree, b);
    ASSERT_EQ(tree.checkState(a), P);
    toggleCheck(tree, a);  // partly counts as checked: the click unchecks
    EXPECT_EQ(states(), (std::vector<CheckState>{P, U, U, U, C}));
    toggleCheck(tree, b);
    EXPECT_EQ(states(), (std::vector<CheckState>{U, U, U, U, U}));
}

TEST_F(ToggleCheck, CheckingTheRootChecksEverything) {
    toggleCheck(tree, root);
    EXPECT_EQ(states(), (std::vector<CheckState>{C, C, C, C, C}));
    EXPECT_TRUE(isChecked(tree, a2));
    toggleCheck(tree, root);
    EXPECT_EQ(states(), (std::vector<CheckState>{U, U, U, U, U}));
}

}  // namespace
}  // namespace salvage::results
