/*
 * Evaluates formulas in integer and real swiss knives and compares the values, the faults and the
 * port accesses they cause. Each round loads a new map through loadFormula(), whose node "X" holds
 * the formula and whose other nodes supply the variables. The tables record precedence,
 * associativity and rounding, so a change in the parser shows up as a single failing row.
 */
#include "Fixture.h"

#include <numbers>

using namespace GenApi;

namespace {

class Formulas : public NodeMapTest {
protected:
    void loadFormula(const std::string& kind, const std::string& formula)
    {
        // CDATA lets formulas contain '<' and '&' as they are. V is 6, TWICE is 12 and MORE is 12
        // + 16 = 28. "V2.Max" is a variable whose own name has the suffix, and it stands for the
        // maximum of Value, 50. Raw is not cached, so every read of R appears in the port's log.
        load(node(kind, "X", "",
                  named("pVariable", "V", "Value") + named("pVariable", "V2.Max", "Value") +
                      named("pVariable", "MODE", "Mode") + named("pVariable", "R", "Raw") +
                      named("Constant", "C", "0x10") + named("Expression", "TWICE", "V*2") +
                      named("Expression", "MORE", "TWICE+C") + "<Formula><![CDATA[" + formula + "]]></Formula>") +
             node("Integer", "Value", "Value=6 Min=2 Max=50 Inc=4") +
             reg("IntReg", "Raw", "Address=0 Cachable=NoCache") +
             node("Enumeration", "Mode", "Value=3", node("EnumEntry", "On", "Value=3")));
    }
};

TEST_F(Formulas, IntegerArithmetic)
{
    // Division truncates toward zero, so -7/2 + -7%2 is -3 + -1 = -4. Powers group from the right,
    // 2**3**2 = 2**9, and bind tighter than the sign. In 1|6^3&2, 3&2 is 2, 6^2 is 4 and 1|4 is 5.
    // V*1.5 is 9, which shows that the constant is not cut to 1. Overflow has defined results too:
    // 1<<64 is 0, and INT64_MIN/-1 stays INT64_MIN.
    const std::pair<const char*, int64_t> cases[] = {
        {"1+2*3-4", 3},
        {"10-3-2", 5},
        {"7/2*2", 6},
        {"-7/2 + -7%2", -4},
        {"2**3**2", 512},
        {"-2**2", -4},
        {"2**-1", 0},
        {"1<<2+1", 8},
        {"-16>>2", -4},
        {"1<<64", 0},
        {"1|6^3&2", 5},
        {"~0xF&0xFF", 0xF0},
        {"0x1E-1", 29},
        {"(1<2)+(2<=2)+(3>4)+(4>=5)+(5=5)+(5<>5)", 3},
        {"2&&3", 1},
        {"0||4", 1},
        {"1||0&&0", 1},
        {"0?1:0?2:3", 3},
        {"1?0?4:5:6", 5},
        {"0x7FFFFFFFFFFFFFFF-1", INT64_MAX - 1},
        {"0xFFFFFFFFFFFFFFFF", -1},
        {"0x8000000000000000/-1", INT64_MIN},
        {"SGN(-5)+NEG(2)+ABS(-10)+SQRT(17)", 11},
        {"V*1.5", 9},
        {"V.Value+V.Min+V.Max+V.Inc", 62},
        {"V2.Max", 50},
        {"MODE=MODE.Entry.On", 1},
        {"MORE+TWICE", 40},
    };
    for (const auto& [formula, value] : cases) {
        loadFormula("IntSwissKnife", formula);
        EXPECT_EQ(integer("X").GetValue(), value) << formula;
    }
}

TEST_F(Formulas, RealArithmetic)
{
    // Bit operations cut their real operands: V/4+2 is 3.5, and 3.5&0xFF is 3. A condition is not
    // cut, so 0.4 counts as true. ROUND takes 2.5 up to 3, and ROUND(1.256,2) adds 1.26. -118 is
    // -1*100 + -2*10 + 2.
    const std::pair<const char*, double> cases[] = {
        {"V/4", 1.5},
        {"1.5e-1+.5+2E+1", 20.65},
        {"2**-1", 0.5},
        {"5.5%2", 1.5},
        {"(V/4+2)&0xFF", 3},
        {"LN(E)+LG(1000)+EXP(0)+SQRT(2.25)", 6.5},
        {"SIN(PI/2)+COS(0)+TAN(PI/4)", 3},
        {"ASIN(1)+ACOS(0)+4*ATAN(1)", 2 * std::numbers::pi},
        {"TRUNC(-1.7)*100+FLOOR(-1.2)*10+CEIL(1.2)", -118},
        {"ROUND(2.5)+ROUND(1.256,2)", 4.26},
        {"0.4?SGN(-0.1):7", -1},
    };
    for (const auto& [formula, value] : cases) {
        loadFormula("SwissKnife", formula);
        EXPECT_DOUBLE_EQ(real("X").GetValue(), value) << formula;
    }
}

TEST_F(Formulas, ReadOnlyTheVariablesOnTheBranchTakenAndEachOnce)
{
    // The sum is 0 + 1 + 2 + 3. Each term has an R on the side that is not needed, one of them in
    // a division by zero, and the log must stay empty.
    loadFormula("IntSwissKnife", "(0&&R/0) + (1||R) + (V?2:R) + (0?R:3)");
    EXPECT_EQ(integer("X").GetValue(), 6);
    EXPECT_EQ(port.takeLog(), Log{});

    loadFormula("IntSwissKnife", "(R>>8)|(R<<8)");
    integer("X").GetValue();
    integer("X").GetValue();
    // R occurs twice in the formula, but each evaluation reads it once. The second GetValue reads
    // again because Raw is not cached.
    EXPECT_EQ(port.takeLog(), (Log{"R 0 4", "R 0 4"}));
}

TEST_F(Formulas, FaultsAreNamed)
{
    // R is 0, since nothing has been written to the memory. The same faults are expected of both
    // kinds, so division by zero must not yield infinity or NaN in a real formula. The last two
    // rows would exhaust the stack of a parser that recursed without a limit.
    const std::pair<std::string, const char*> cases[] = {
        {"1/R", "Division by zero"},
        {"1%R", "Division by zero"},
        {"1+", "operand is missing"},
        {"(1", "missing ')'"},
        {"1?2", "missing ':'"},
        {"1 2", "unexpected '2'"},
        {"12abc", "bad number"},
        {"W", "unknown name 'W'"},
        {"MODE.Entry.Off", "unknown name"},
        {"FOO(1)", "unknown operation 'FOO'"},
        {"1e300&1", "does not fit"},
        {std::string(100000, '(') + "1", "nested too deeply"},
        {std::string(100000, '-') + "1", "nested too deeply"},
    };
    for (const auto& each : cases) {
        loadFormula("IntSwissKnife", each.first);
        EXPECT_FAULT(integer("X").GetValue(), each.second);
        loadFormula("SwissKnife", each.first);
        EXPECT_FAULT(real("X").GetValue(), each.second);
    }
}

TEST_F(Formulas, ALongSumIsNotADeepOne)
{
    // A chain of 100000 additions must not count toward the nesting limit, nor be evaluated by
    // recursion that deep.
    std::string sum = "0";
    for (int i = 0; i < 100000; ++i)
        sum += "+1";
    loadFormula("IntSwissKnife", sum);
    EXPECT_EQ(integer("X").GetValue(), 100000);
}

} // namespace
