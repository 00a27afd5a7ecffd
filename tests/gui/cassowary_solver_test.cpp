// The constraint solver on the layouts skins build (stacks filled, spaced and aligned within a window),
// on small systems that show how strengths weigh against each other, and through its whole interface:
// refusals, removals, edit variables, reset.

#include "gui/cassowary_solver.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cassowary_layout_rig.h"

namespace {

using cassowary::Constraint;
using cassowary::Expression;
using cassowary::Result;
using cassowary::Solver;
using cassowary::Variable;
namespace strength = cassowary::strength;
using cassowary_rig::Alignment;
using cassowary_rig::Axis;
using cassowary_rig::Distribution;
using cassowary_rig::Layout;
using cassowary_rig::Node;

// Relies on the exact layout of dumps() text, a "Checks" heading, a dash rule and then "ok", so
// changing that format breaks every test that calls this.
bool checksPass(const Solver& solver) {
  return solver.dumps().find("\nChecks\n------\nok\n") != std::string::npos;
}

// ---------------------------------------------------------------------------------------------------------
// Layouts: a table of stacks with the rectangle every leaf must get.

struct Rect {
  double x, y, w, h;
};

// build only adds nodes, and the test then builds and lays them out at the window size. The test
// collects leaves depth first in child order, which matches the order they were added only when
// each stack's leaves are added together in tree order.
struct LayoutCase {
  const char* name;
  std::function<void(Layout&)> build;
  double windowWidth, windowHeight;
  std::vector<Rect> leaves;  // in the order the leaves were added
};

// A container is added with both sizes 0, and its stack settings are written through the returned
// reference. The two numbers that leaves pass to add are the size they ask for, as the expected
// rectangles show.
Node& stack(Layout& layout, Node* parent, Axis axis, Distribution distribution, Alignment alignment,
            double spacing) {
  Node& node = layout.add(parent, 0, 0);
  node.axis = axis;
  node.distribution = distribution;
  node.alignment = alignment;
  node.spacing = spacing;
  return node;
}

std::vector<LayoutCase> layoutCases() {
  return {
      {"HorizontalStackFilledEquallyWithSpacing",
       [](Layout& l) {
         // Two gaps of 10 leave 380 of the 400 width, so each child gets 380/3 (about 126.67), and
         // each x is the previous x plus that width plus 10. Fill alignment stretches every child
         // to the full height of 100.
         Node& root = stack(l, nullptr, Axis::kHorizontal, Distribution::kFillEqually, Alignment::kFill, 10);
         for (int i = 0; i < 3; ++i) l.add(&root, 50, 20);
       },
       400,
       100,
       {{0, 0, 380.0 / 3, 100},
        {380.0 / 3 + 10, 0, 380.0 / 3, 100},
        {2 * (380.0 / 3 + 10), 0, 380.0 / 3, 100}}},
      {"HorizontalFillChildrenFollowEachOther",
       [](Layout& l) {
         // The children need exactly 100 + 10 + 50 + 10 + 50 = 220, the window width, so they keep
         // their sizes at x = 0, 110 and 170.
         Node& root = stack(l, nullptr, Axis::kHorizontal, Distribution::kFill, Alignment::kStart, 10);
         l.add(&root, 100, 20);
         l.add(&root, 50, 20);
         l.add(&root, 50, 20);
       },
       220,
       20,
       {{0, 0, 100, 20}, {110, 0, 50, 20}, {170, 0, 50, 20}}},
      {"FillProportionallyKeepsTheIntrinsicRatio",
       [](Layout& l) {
         // The asked-for widths 100 : 50 : 50 total 200, so a 400 window doubles each one to 200,
         // 100 and 100.
         Node& root =
             stack(l, nullptr, Axis::kHorizontal, Distribution::kFillProportionally, Alignment::kFill, 0);
         l.add(&root, 100, 20);
         l.add(&root, 50, 20);
         l.add(&root, 50, 20);
       },
       400,
       20,
       {{0, 0, 200, 20}, {200, 0, 100, 20}, {300, 0, 100, 20}}},
      {"EqualSpacingSharesTheRoomBetweenChildren",
       [](Layout& l) {
         // Three 50-wide children use 150 of 400, and the remaining 250 splits into two gaps of
         // 125, giving x = 0, 175 and 350.
         Node& root = stack(l, nullptr, Axis::kHorizontal, Distribution::kEqualSpacing, Alignment::kFill, 0);
         for (int i = 0; i < 3; ++i) l.add(&root, 50, 20);
       },
       400,
       20,
       {{0, 0, 50, 20}, {175, 0, 50, 20}, {350, 0, 50, 20}}},
      {"EqualCenteringPutsTheMiddleCentreHalfway",
       [](Layout& l) {
         // The centres land at 25, 200 and 375, 175 apart, so the 100-wide middle child starts at
         // 200 - 50 = 150.
         Node& root =
             stack(l, nullptr, Axis::kHorizontal, Distribution::kEqualCentering, Alignment::kFill, 0);
         l.add(&root, 50, 20);
         l.add(&root, 100, 20);
         l.add(&root, 50, 20);
       },
       400,
       20,
       {{0, 0, 50, 20}, {150, 0, 100, 20}, {350, 0, 50, 20}}},
      {"VerticalStackCentredAcross",
       [](Layout& l) {
         // Centring across a width of 200 puts the 60-wide child at (200 - 60) / 2 = 70 and the
         // 100-wide child at 50, while y stacks at 0 and 30.
         Node& root = stack(l, nullptr, Axis::kVertical, Distribution::kFill, Alignment::kCenter, 0);
         l.add(&root, 60, 30);
         l.add(&root, 100, 30);
       },
       200,
       60,
       {{70, 0, 60, 30}, {50, 30, 100, 30}}},
      {"VerticalStackAlignedToTheTrailingEdge",
       [](Layout& l) {
         // End alignment puts each child's right edge at 100, so x = 100 - 50 = 50 and x = 100 -
         // 80 = 20.
         Node& root = stack(l, nullptr, Axis::kVertical, Distribution::kFill, Alignment::kEnd, 0);
         l.add(&root, 50, 10);
         l.add(&root, 80, 10);
       },
       100,
       20,
       {{50, 0, 50, 10}, {20, 10, 80, 10}}},
      {"CompressionResistanceWinsOverTheWindowSize",
       [](Layout& l) {
         // The children need 300 but the window gives 200, so they keep their width of 100 and the
         // last one starts at x = 200, at the window's edge.
         Node& root = stack(l, nullptr, Axis::kHorizontal, Distribution::kFill, Alignment::kFill, 0);
         for (int i = 0; i < 3; ++i) l.add(&root, 100, 20);
       },
       200,
       20,
       {{0, 0, 100, 20}, {100, 0, 100, 20}, {200, 0, 100, 20}}},
      {"NestedStacksFillTheWindow",
       [](Layout& l) {
         // The vertical stack splits the height of 200 into two rows of 100. The top row's two
         // leaves get 200 each and the bottom row's four get 100 each.
         Node& root = stack(l, nullptr, Axis::kVertical, Distribution::kFillEqually, Alignment::kFill, 0);
         Node& top = stack(l, &root, Axis::kHorizontal, Distribution::kFillEqually, Alignment::kFill, 0);
         Node& bottom = stack(l, &root, Axis::kHorizontal, Distribution::kFillEqually, Alignment::kFill, 0);
         for (int i = 0; i < 2; ++i) l.add(&top, 10, 10);
         for (int i = 0; i < 4; ++i) l.add(&bottom, 10, 10);
       },
       400,
       200,
       {{0, 0, 200, 100},
        {200, 0, 200, 100},
        {0, 100, 100, 100},
        {100, 100, 100, 100},
        {200, 100, 100, 100},
        {300, 100, 100, 100}}},
  };
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, LeavesGetTheirRectangles) {
  const LayoutCase& c = GetParam();
  Layout layout;
  c.build(layout);
  // build must come before layout. refused() being 0 means the solver accepted every constraint
  // the rig generated.
  layout.build();
  EXPECT_EQ(layout.refused(), 0);
  layout.layout(c.windowWidth, c.windowHeight);
  std::vector<Node*> leaves;
  // A std::function is needed because the lambda calls itself through the captured reference.
  std::function<void(Node&)> collect = [&](Node& node) {
    if (node.children.empty()) leaves.push_back(&node);
    for (Node* child : node.children) collect(*child);
  };
  collect(layout.root());
  ASSERT_EQ(leaves.size(), c.leaves.size());
  for (size_t i = 0; i < leaves.size(); ++i) {
    SCOPED_TRACE("leaf " + std::to_string(i));
    EXPECT_NEAR(leaves[i]->x(), c.leaves[i].x, 1e-6);
    EXPECT_NEAR(leaves[i]->y(), c.leaves[i].y, 1e-6);
    EXPECT_NEAR(leaves[i]->w(), c.leaves[i].w, 1e-6);
    EXPECT_NEAR(leaves[i]->h(), c.leaves[i].h, 1e-6);
    // The default ties hold whatever the stack did.
    EXPECT_NEAR(leaves[i]->trailing.value(), leaves[i]->x() + leaves[i]->w(), 1e-6);
    EXPECT_NEAR(leaves[i]->centerY.value(), leaves[i]->y() + leaves[i]->h() / 2, 1e-6);
    EXPECT_NEAR(leaves[i]->lastBaseline.value(), leaves[i]->centerY.value(), 1e-6);
  }
  // Along with the rectangles, the solver's internal self-check must report ok after each layout.
  EXPECT_TRUE(checksPass(layout.solver()));
}

// The row by its name in test listings (never its bytes).
void PrintTo(const LayoutCase& row, std::ostream* out) {
  *out << row.name;
}

// info.param.name is a const char*, and it converts to the std::string that the name generator
// returns.
INSTANTIATE_TEST_SUITE_P(Stacks, LayoutTable, ::testing::ValuesIn(layoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// One layout is re-solved incrementally at each width, and a new layout built for that width is
// the reference. The widths shrink and grow out of order and repeat 250, so suggesting the same
// size twice must also be stable.
TEST(LayoutResize, EveryResizeMatchesAFreshSolve) {
  // The incremental re-solve after each suggestion must land where a solver built for that size lands.
  auto build = [](Layout& l) {
    Node& root = stack(l, nullptr, Axis::kVertical, Distribution::kFill, Alignment::kFill, 4);
    Node& bar = stack(l, &root, Axis::kHorizontal, Distribution::kEqualSpacing, Alignment::kCenter, 0);
    Node& body = stack(l, &root, Axis::kHorizontal, Distribution::kFillEqually, Alignment::kFill, 2);
    for (int i = 0; i < 4; ++i) l.add(&bar, 30 + 10 * i, 20 + i);
    for (int i = 0; i < 3; ++i) l.add(&body, 80, 120);
  };
  Layout resized;
  build(resized);
  resized.build();
  for (double width : {300.0, 1000.0, 100.0, 640.0, 250.0, 250.0, 2000.0}) {
    SCOPED_TRACE(width);
    resized.layout(width, 300);
    Layout fresh;
    build(fresh);
    fresh.build();
    fresh.layout(width, 300);
    EXPECT_NEAR(resized.root().w(), fresh.root().w(), 1e-6);
    // Only the two stacks' children are compared, on x, y and width, since the height stays 300
    // throughout.
    for (size_t i = 0; i < 2; ++i) {
      Node& a = *resized.root().children[i];
      Node& b = *fresh.root().children[i];
      for (size_t j = 0; j < a.children.size(); ++j) {
        EXPECT_NEAR(a.children[j]->x(), b.children[j]->x(), 1e-6);
        EXPECT_NEAR(a.children[j]->y(), b.children[j]->y(), 1e-6);
        EXPECT_NEAR(a.children[j]->w(), b.children[j]->w(), 1e-6);
      }
    }
  }
  // Narrower than the content: the children keep their intrinsic widths and the root does not shrink.
  resized.layout(100, 300);
  // The body's three 80-wide children and two gaps of 2 make 244, so at a width of 100 the root
  // stays 244 wide.
  EXPECT_NEAR(resized.root().w(), 80 * 3 + 2 * 2, 1e-6);
  EXPECT_TRUE(checksPass(resized.solver()));
}

// ---------------------------------------------------------------------------------------------------------
// Strengths: a table of small systems and the value x must take.

struct SystemCase {
  // build receives the solver and three variables. x and y are the values expected after
  // updateVariables, and z is never checked.
  const char* name;
  std::function<void(Solver&, Variable&, Variable&, Variable&)> build;
  double x, y;
};

// Each pass builds a new Constraint from the prototype, so the solver gets count distinct
// constraints with the same relation. ASSERT_EQ in a void helper returns only from addMany and not
// from the calling test.
void addMany(Solver& solver, const Constraint& prototype, double strength, int count) {
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(solver.addConstraint(Constraint(prototype, strength)), Result::kOk);
}

std::vector<SystemCase> systemCases() {
  return {
      {"StrongBeats999Medium",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // 999 medium constraints pulling toward 20 do not add up to one strong constraint, so x
         // stays 10 and y follows it to 10.
         s.addConstraint((x == 10) | strength::strong);
         addMany(s, x == 20, strength::medium, 999);
         s.addConstraint(y == x);
       },
       10, 10},
      {"MediumBeats999Weak",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // The same holds one level down: one medium constraint outweighs 999 weak ones, so x = 10
         // and y = 2x = 20.
         addMany(s, x == 20, strength::weak, 999);
         s.addConstraint((x == 10) | strength::medium);
         s.addConstraint(y == 2 * x);
       },
       10, 20},
      {"RequiredBeatsAnyNumberOfStrong",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // Any number of strong constraints yield to the required bound, so x is held at 10 and
         // the weak preference alone sets y to 0.
         addMany(s, x == 20, strength::strong, 2000);  // weighing twice the required strength
         s.addConstraint(x <= 10);
         s.addConstraint((y == 0) | strength::weak);
       },
       10, 0},
      {"CompressionResistanceBeatsHugging",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // A minimum tagged kCompressionResistance outweighs a maximum tagged kHugging, so x = 100
         // and y = 101.
         s.addConstraint((x >= 100) | cassowary_rig::kCompressionResistance);
         s.addConstraint((x <= 50) | cassowary_rig::kHugging);
         s.addConstraint(y == x + 1);
       },
       100, 101},
      {"HuggingWinsWhenStronger",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // With the tags swapped between the two relations, the kCompressionResistance constraint
         // still decides, so x = 50 and y = 51.
         s.addConstraint((x >= 100) | cassowary_rig::kHugging);
         s.addConstraint((x <= 50) | cassowary_rig::kCompressionResistance);
         s.addConstraint(y == x + 1);
       },
       50, 51},
      {"PrioritySquaresNearEachOther",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // The weights 998001 and 1000000 are close, yet the heavier one takes x fully to 2 rather
         // than to a point between 1 and 2.
         s.addConstraint((x == 1) | 999.0 * 999.0);
         s.addConstraint((x == 2) | 1000.0 * 1000.0);
         s.addConstraint((y == 5) | 1.0);
       },
       2, 5},
      {"EqualWeightsAddUp",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // Equal-weight errors add up: two weak pulls toward 10 against one toward 20 leave x at
         // 10 rather than between the two.
         s.addConstraint((x == 20) | strength::weak);
         s.addConstraint((x == 10) | strength::weak);
         s.addConstraint((x == 10) | strength::weak);
         s.addConstraint((y == -3) | strength::weak);
       },
       10, -3},
      {"EqualityWithInequalities",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // The weak pull takes x down to its required floor of 30, and x + y = 100 then gives y =
         // 70.
         s.addConstraint(x + y == 100);
         s.addConstraint(x >= 30);
         s.addConstraint(y >= 40);
         s.addConstraint((x == 0) | strength::weak);
       },
       30, 70},
      {"ChainOfInequalitiesHoldsAStrongPull",
       [](Solver& s, Variable& x, Variable& y, Variable& z) {
         // x can rise no further than z, which is capped at 10, so the strong pull toward 20 stops
         // at x = 10, and x <= y <= 10 forces y to 10.
         s.addConstraint(x <= y);
         s.addConstraint(y <= z);
         s.addConstraint(z <= 10);
         s.addConstraint((x == 20) | strength::strong);
       },
       10, 10},
      {"OrderingWithGap",
       [](Solver& s, Variable& x, Variable& y, Variable&) {
         // The strong y = 5 sets the floor x >= 15, and the weak pull toward 0 takes x down to
         // that floor.
         s.addConstraint(x >= y + 10);
         s.addConstraint((y == 5) | strength::strong);
         s.addConstraint((x == 0) | strength::weak);
       },
       15, 5},
      {"ScaledTermsAndConstants",
       [](Solver& s, Variable& x, Variable& y, Variable& z) {
         // From 0.5z = 7, z = 14, so 2x + 3y = 24. Substituting x = y + 1 gives 5y + 2 = 24, so y
         // = 22/5 and x = 27/5.
         s.addConstraint(2.0 * x + 3.0 * y - 10.0 == z);
         s.addConstraint(0.5 * z == 7);
         s.addConstraint(x - y == 1);
       },
       27.0 / 5, 22.0 / 5},
  };
}

class StrengthTable : public ::testing::TestWithParam<SystemCase> {};

TEST_P(StrengthTable, SolutionIsTheExpectedOne) {
  const SystemCase& c = GetParam();
  Solver solver;
  Variable x("x"), y("y"), z("z");
  c.build(solver, x, y, z);
  // Values are read only after updateVariables, which writes the solved values into the Variables.
  solver.updateVariables();
  EXPECT_NEAR(x.value(), c.x, 1e-6);
  EXPECT_NEAR(y.value(), c.y, 1e-6);
  EXPECT_TRUE(checksPass(solver));
}

// The row by its name in test listings (never its bytes).
void PrintTo(const SystemCase& row, std::ostream* out) {
  *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(Systems, StrengthTable, ::testing::ValuesIn(systemCases()),
                         [](const ::testing::TestParamInfo<SystemCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------------
// Building expressions and constraints.

TEST(SolverValues, ExpressionsAndConstraintsAreBuiltAndReduced) {
  Variable a("a"), b("b");
  const Expression e = 2.0 * a + b - 10.0;
  ASSERT_EQ(e.terms.size(), 2u);
  EXPECT_EQ(e.terms[0].coefficient, 2.0);
  EXPECT_EQ(e.constant, -10.0);
  a.setValue(3);
  b.setValue(4);
  // With a = 3 and b = 4, 2*3 + 4 - 10 = 0.
  EXPECT_DOUBLE_EQ(e.value(), 0.0);

  // Repeated variables are added up and cancelled ones dropped: a + a - b + b <= 4 is 2a - 4 <= 0.
  const Constraint c = a + a - b + b <= 4.0;
  ASSERT_EQ(c.expression().terms.size(), 1u);
  EXPECT_TRUE(c.expression().terms[0].variable.equals(a));
  EXPECT_EQ(c.expression().terms[0].coefficient, 2.0);
  EXPECT_EQ(c.expression().constant, -4.0);
  EXPECT_EQ(c.op(), cassowary::OP_LE);
  // A constraint with no strength given defaults to required.
  EXPECT_EQ(c.strength(), strength::required);

  // Copies are the same constraint; another strength makes another one; strengths are clipped.
  const Constraint copy = c;
  EXPECT_TRUE(copy.equals(c));
  const Constraint weaker = c | strength::weak;
  EXPECT_FALSE(weaker.equals(c));
  EXPECT_EQ(weaker.strength(), strength::weak);
  // A strength above required is clipped to required, and a negative one to 0.
  EXPECT_EQ((c | 5e12).strength(), strength::required);
  EXPECT_EQ((c | -3.0).strength(), 0.0);
  // create weighs its three parts by 1e6, 1e3 and 1: 1e6 + 2e3 + 3 = 1002003. Each part is clipped
  // at 1000, so 2000 counts as 1000.
  EXPECT_EQ(strength::create(1, 2, 3), 1002003.0);
  EXPECT_EQ(strength::create(2000, 0, 0), strength::create(1000, 0, 0));

  // Copies of a variable are the same unknown.
  Variable alias = a;
  alias.setValue(42);
  EXPECT_EQ(a.value(), 42);
  EXPECT_TRUE(alias.equals(a));
  EXPECT_FALSE(Variable("a").equals(a));
}

TEST(SolverValues, VariableContextGoesWithTheLastCopy) {
  struct Counted : Variable::Context {
    explicit Counted(int* deleted) : deleted(deleted) {}
    ~Counted() override { ++*deleted; }
    int* deleted;
  };
  // Counts destructor runs, so the test can see exactly when each context is freed.
  int deleted = 0;
  {
    Variable v("v", new Counted(&deleted));
    Variable copy = v;
    copy.setContext(copy.context());  // setting the same context keeps it
    EXPECT_EQ(deleted, 0);
    v.setContext(new Counted(&deleted));  // replacing deletes the old one
    // The old context is freed while copy still exists, so the context belongs to the shared
    // variable rather than to each copy.
    EXPECT_EQ(deleted, 1);
    {
      Solver solver;
      solver.addConstraint(v == 3);
      solver.updateVariables();
      EXPECT_EQ(copy.value(), 3);
    }
    // Destroying a solver that used v does not free the current context.
    EXPECT_EQ(deleted, 1);
  }
  // The second context is freed only once v and copy are both gone.
  EXPECT_EQ(deleted, 2);
}

TEST(SolverValues, EveryResultHasAText) {
  for (Result r : {Result::kOk, Result::kDuplicateConstraint, Result::kUnsatisfiable,
                   Result::kUnknownConstraint, Result::kDuplicateEditVariable, Result::kBadRequiredStrength,
                   Result::kUnknownEditVariable, Result::kInvalidValue}) {
    // Each listed Result must have its own text rather than "unknown result". A new Result value
    // is covered only once it is added to this list.
    EXPECT_STRNE(cassowary::resultText(r), "unknown result");
  }
}

// ---------------------------------------------------------------------------------------------------------
// Refusals leave the solver as it was.

struct Contradiction {
  const char* name;
  std::function<Constraint(Variable&, Variable&)> make;
};

class Contradictions : public ::testing::TestWithParam<Contradiction> {};

// Each row adds a required constraint that conflicts with the system below. The exact dump and the
// solved values must be the same after the refusal as before it.
TEST_P(Contradictions, RequiredContradictionIsRefusedAndChangesNothing) {
  Solver solver;
  Variable x("x"), y("y");
  // Required bounds, preferences pulling against them, and an edit variable: a refused constraint must
  // leave every one of them as it was, down to the tableau.
  const std::vector<Constraint> present = {x >= 0,
                                           x <= 100,
                                           y >= 0,
                                           y <= 100,
                                           y == x + 10,
                                           (x == 50) | strength::weak,
                                           (y == 80) | strength::medium};
  for (const Constraint& c : present) ASSERT_EQ(solver.addConstraint(c), Result::kOk);
  ASSERT_EQ(solver.addEditVariable(x, strength::strong), Result::kOk);
  ASSERT_EQ(solver.suggestValue(x, 30), Result::kOk);
  // The strong edit beats the medium y = 80, so x = 30 and y = x + 10 = 40.
  solver.updateVariables();
  const double x0 = x.value(), y0 = y.value();
  EXPECT_NEAR(x0, 30, 1e-9);
  const std::string before = solver.dumps();

  const Constraint bad = GetParam().make(x, y);
  EXPECT_EQ(solver.addConstraint(bad), Result::kUnsatisfiable);
  EXPECT_FALSE(solver.hasConstraint(bad));
  // dumps() is compared as exact text, so a refusal must undo every internal change, including the
  // order of rows.
  EXPECT_EQ(solver.dumps(), before);
  solver.updateVariables();
  EXPECT_EQ(x.value(), x0);
  EXPECT_EQ(y.value(), y0);

  // The solver goes on working.
  EXPECT_EQ(solver.suggestValue(x, 60), Result::kOk);
  solver.updateVariables();
  EXPECT_NEAR(x.value(), 60, 1e-9);
  // After the refusal the solver still follows edits: suggesting 60 gives y = 70, which stays
  // within 100.
  EXPECT_NEAR(y.value(), 70, 1e-9);
  // The refused constraint was never added, so removing it reports it as unknown.
  EXPECT_EQ(solver.removeConstraint(bad), Result::kUnknownConstraint);
  EXPECT_TRUE(checksPass(solver));
}

// The row by its name in test listings (never its bytes).
void PrintTo(const Contradiction& row, std::ostream* out) {
  *out << row.name;
}

// The bounds and the tie limit x to 0..90, so x + y is at most 190 and never 300. y - x = 5 and x
// >= y both contradict y = x + 10. The constant-only row demands 1 <= 0.
INSTANTIATE_TEST_SUITE_P(
    Required, Contradictions,
    ::testing::Values(
        Contradiction{"EqualityOutsideTheBounds", [](Variable& x, Variable&) { return x == 150; }},
        Contradiction{"InequalityOutsideTheBounds", [](Variable& x, Variable&) { return x >= 101; }},
        Contradiction{"SumBeyondTheBounds", [](Variable& x, Variable& y) { return x + y >= 300; }},
        Contradiction{"DifferenceAgainstTheTie", [](Variable& x, Variable& y) { return y - x == 5; }},
        Contradiction{"OrderAgainstTheTie", [](Variable& x, Variable& y) { return x >= y; }},
        Contradiction{"ConstantOnly",
                      [](Variable&, Variable&) { return Constraint(Expression(1.0), cassowary::OP_LE); }}),
    [](const ::testing::TestParamInfo<Contradiction>& info) { return info.param.name; });

// A second x == 10 is a different Constraint object, so it is not a duplicate. Every added
// relation agrees with x = 10 and y = 5: x - y >= 5 holds at exactly 5, and 0 == 0 is always true.
TEST(SolverCalls, RedundantRequiredConstraintsAreAccepted) {
  Solver solver;
  Variable x("x"), y("y");
  EXPECT_EQ(solver.addConstraint(x == 10), Result::kOk);
  EXPECT_EQ(solver.addConstraint(x == 10), Result::kOk);  // another constraint, the same relation
  EXPECT_EQ(solver.addConstraint(2 * x == 20), Result::kOk);
  EXPECT_EQ(solver.addConstraint(x + y == 15), Result::kOk);
  EXPECT_EQ(solver.addConstraint(y == 5), Result::kOk);
  EXPECT_EQ(solver.addConstraint(x - y >= 5), Result::kOk);
  EXPECT_EQ(solver.addConstraint(Constraint(Expression(0.0), cassowary::OP_EQ)), Result::kOk);
  solver.updateVariables();
  EXPECT_NEAR(x.value(), 10, 1e-9);
  EXPECT_NEAR(y.value(), 5, 1e-9);
  EXPECT_TRUE(checksPass(solver));
}

TEST(SolverCalls, BadCallsFailCleanly) {
  Solver solver;
  Variable x("x"), unknown("unknown"), big("big");
  const Constraint c = x >= 10;
  ASSERT_EQ(solver.addConstraint(c), Result::kOk);
  // Adding the same object a second time is what counts as a duplicate.
  EXPECT_EQ(solver.addConstraint(c), Result::kDuplicateConstraint);
  EXPECT_EQ(solver.addConstraint(Constraint()), Result::kInvalidValue);
  EXPECT_EQ(solver.removeConstraint(Constraint()), Result::kUnknownConstraint);
  // Infinite or NaN coefficients, constants and strengths are all refused as invalid values, as
  // are a 1e16 coefficient and a -1e16 constant.
  EXPECT_EQ(solver.addConstraint(x * std::numeric_limits<double>::infinity() == 1), Result::kInvalidValue);
  EXPECT_EQ(solver.addConstraint(x == std::numeric_limits<double>::quiet_NaN()), Result::kInvalidValue);
  EXPECT_EQ(solver.addConstraint((x == 1) | std::numeric_limits<double>::quiet_NaN()), Result::kInvalidValue);
  EXPECT_EQ(solver.addConstraint(x * 1e16 == 1), Result::kInvalidValue);
  EXPECT_EQ(solver.addConstraint(x == -1e16), Result::kInvalidValue);
  // A coefficient and a constant of kLargestValue are accepted, and this constraint solves big to
  // -1.
  EXPECT_EQ(solver.addConstraint(big * cassowary::kLargestValue == -cassowary::kLargestValue), Result::kOk);

  EXPECT_EQ(solver.suggestValue(unknown, 5), Result::kUnknownEditVariable);
  EXPECT_EQ(solver.removeEditVariable(unknown), Result::kUnknownEditVariable);
  EXPECT_FALSE(solver.hasEditVariable(unknown));

  // Edit strengths of required, or of 1e15 (which clips to required), are refused, and NaN is
  // invalid. None of these register x as an edit variable.
  EXPECT_EQ(solver.addEditVariable(x, strength::required), Result::kBadRequiredStrength);
  EXPECT_EQ(solver.addEditVariable(x, 1e15), Result::kBadRequiredStrength);
  EXPECT_EQ(solver.addEditVariable(x, std::numeric_limits<double>::quiet_NaN()), Result::kInvalidValue);
  EXPECT_FALSE(solver.hasEditVariable(x));
  ASSERT_EQ(solver.addEditVariable(x, strength::strong), Result::kOk);
  EXPECT_EQ(solver.addEditVariable(x, strength::weak), Result::kDuplicateEditVariable);
  ASSERT_EQ(solver.suggestValue(x, 40), Result::kOk);
  EXPECT_EQ(solver.suggestValue(x, std::numeric_limits<double>::infinity()), Result::kInvalidValue);
  EXPECT_EQ(solver.suggestValue(x, std::numeric_limits<double>::quiet_NaN()), Result::kInvalidValue);
  // Each failed suggestion leaves the earlier suggestion of 40 in place, which still satisfies x
  // >= 10.
  EXPECT_EQ(solver.suggestValue(x, 2e15), Result::kInvalidValue);
  solver.updateVariables();
  EXPECT_EQ(x.value(), 40);
  EXPECT_EQ(big.value(), -1);
  // A variable that never reached the solver keeps the value it started with.
  EXPECT_EQ(unknown.value(), 0);  // never part of the solver
  EXPECT_TRUE(checksPass(solver));
}

// ---------------------------------------------------------------------------------------------------------
// Removing and resetting.

TEST(SolverCalls, RemovingConstraintsReSolves) {
  Solver solver;
  Variable x("x"), y("y");
  const Constraint strong = (x == 10) | strength::strong;
  const Constraint weak = (x == 20) | strength::weak;
  const Constraint bound = x <= 15;
  const Constraint tie = y == x + 1;
  for (const Constraint& c : {strong, weak, bound, tie}) ASSERT_EQ(solver.addConstraint(c), Result::kOk);
  solver.updateVariables();
  // The strong 10 beats the weak 20, and 10 is inside the bound of 15.
  EXPECT_NEAR(x.value(), 10, 1e-9);

  EXPECT_EQ(solver.removeConstraint(strong), Result::kOk);
  EXPECT_FALSE(solver.hasConstraint(strong));
  EXPECT_EQ(solver.removeConstraint(strong), Result::kUnknownConstraint);
  solver.updateVariables();
  // Without the strong pull, the weak pull toward 20 is capped by the required x <= 15, so x = 15
  // and y = 16.
  EXPECT_NEAR(x.value(), 15, 1e-9);
  EXPECT_NEAR(y.value(), 16, 1e-9);

  EXPECT_EQ(solver.removeConstraint(bound), Result::kOk);
  solver.updateVariables();
  EXPECT_NEAR(x.value(), 20, 1e-9);

  // Adding back what was removed, in another order, solves as before.
  EXPECT_EQ(solver.addConstraint(bound), Result::kOk);
  EXPECT_EQ(solver.addConstraint(strong), Result::kOk);
  solver.updateVariables();
  EXPECT_NEAR(x.value(), 10, 1e-9);
  EXPECT_NEAR(y.value(), 11, 1e-9);

  // A variable whose last constraint goes is no longer the solver's: its value stays as last solved.
  for (const Constraint& c : {strong, weak, bound, tie}) EXPECT_EQ(solver.removeConstraint(c), Result::kOk);
  solver.updateVariables();
  EXPECT_NEAR(x.value(), 10, 1e-9);
  // Once its last constraint is removed, x keeps 10 but no longer appears in the dump.
  EXPECT_EQ(solver.dumps().find("x ="), std::string::npos);
  EXPECT_TRUE(checksPass(solver));
}

// The runs cover each of the three required constraints removed in turn and two pull strengths, 3
// x 2 runs in all. The dump is printed when the self-check fails.
TEST(SolverCalls, RemovingOneOfRedundantRequiredEqualitiesKeepsTheOthers) {
  // x = 10, y = 20 and x + y = 30 say the same thing twice. Whichever of them goes, the two left still fix
  // both values, however the preferences pull.
  for (int removed = 0; removed < 3; ++removed) {
    for (double pull : {strength::weak, strength::strong}) {
      SCOPED_TRACE("removed " + std::to_string(removed) + " pull " + std::to_string(pull));
      Solver solver;
      Variable x("x"), y("y");
      const Constraint required[] = {x == 10, y == 20, x + y == 30};
      for (const Constraint& c : required) ASSERT_EQ(solver.addConstraint(c), Result::kOk);
      ASSERT_EQ(solver.addConstraint((x == 0) | strength::weak), Result::kOk);
      ASSERT_EQ(solver.addConstraint((y == 100) | strength::weak), Result::kOk);
      ASSERT_EQ(solver.addConstraint((x - y == 50) | pull), Result::kOk);
      ASSERT_EQ(solver.removeConstraint(required[removed]), Result::kOk);
      solver.updateVariables();
      EXPECT_NEAR(x.value(), 10, 1e-9);
      EXPECT_NEAR(y.value(), 20, 1e-9);
      EXPECT_TRUE(checksPass(solver)) << solver.dumps();
    }
  }
}

TEST(SolverCalls, EditVariablesFollowSuggestionsAndCanBeRemoved) {
  Solver solver;
  Variable width("width"), half("half");
  ASSERT_EQ(solver.addConstraint(width <= 800), Result::kOk);
  ASSERT_EQ(solver.addConstraint(half == 0.5 * width), Result::kOk);
  ASSERT_EQ(solver.addConstraint((width == 100) | strength::weak), Result::kOk);
  ASSERT_EQ(solver.addEditVariable(width, strength::strong), Result::kOk);
  EXPECT_TRUE(solver.hasEditVariable(width));

  // The strong edit overrides the weak 100, and the required cap clips 1200 to 800. With no lower
  // bound, -40 is accepted as suggested.
  for (double value : {300.0, 500.0, 1200.0, 20.0, 800.0, -40.0}) {
    ASSERT_EQ(solver.suggestValue(width, value), Result::kOk);
    solver.updateVariables();
    const double expected = std::min(value, 800.0);
    EXPECT_NEAR(width.value(), expected, 1e-9) << value;
    EXPECT_NEAR(half.value(), expected / 2, 1e-9) << value;
  }

  EXPECT_EQ(solver.removeEditVariable(width), Result::kOk);
  EXPECT_FALSE(solver.hasEditVariable(width));
  EXPECT_EQ(solver.suggestValue(width, 300), Result::kUnknownEditVariable);
  solver.updateVariables();
  EXPECT_NEAR(width.value(), 100, 1e-9);  // the weak preference is all that is left

  // A second edit variable at another strength starts from scratch.
  ASSERT_EQ(solver.addEditVariable(width, strength::medium), Result::kOk);
  ASSERT_EQ(solver.suggestValue(width, 640), Result::kOk);
  solver.updateVariables();
  EXPECT_NEAR(width.value(), 640, 1e-9);
  EXPECT_TRUE(checksPass(solver));
}

// reset drops every constraint and edit variable but leaves the variables' values alone.
// Afterwards the solver takes new work: the strong edit's 3 beats the weak preference for 7.
TEST(SolverCalls, ResetForgetsEverything) {
  Solver solver;
  Variable x("x");
  const Constraint c = x == 7;
  ASSERT_EQ(solver.addConstraint(c), Result::kOk);
  ASSERT_EQ(solver.addEditVariable(x, strength::weak), Result::kOk);
  solver.updateVariables();
  EXPECT_EQ(x.value(), 7);

  solver.reset();
  EXPECT_FALSE(solver.hasConstraint(c));
  EXPECT_FALSE(solver.hasEditVariable(x));
  EXPECT_EQ(solver.suggestValue(x, 3), Result::kUnknownEditVariable);
  EXPECT_EQ(solver.removeConstraint(c), Result::kUnknownConstraint);
  solver.updateVariables();
  EXPECT_EQ(x.value(), 7);  // values stay until solved again

  ASSERT_EQ(solver.addConstraint(c | strength::weak), Result::kOk);
  ASSERT_EQ(solver.addEditVariable(x, strength::strong), Result::kOk);
  ASSERT_EQ(solver.suggestValue(x, 3), Result::kOk);
  solver.updateVariables();
  EXPECT_EQ(x.value(), 3);
  EXPECT_TRUE(checksPass(solver));
}

}  // namespace
