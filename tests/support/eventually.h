#pragma once
// Waiting for something the event loop brings about, in GoogleTest tests.
//
// QtTest's QTRY_* macros must not be used here: outside a QtTest run a failed QTRY_ check only
// returns from the function, so the test passes without having checked anything. Write
//     ASSERT_TRUE(qvtest::eventually([&] { return window.isVisible(); })) << "what was expected";
#include <QTest>

#include <utility>

namespace qvtest {

// Processes events until condition() is true or timeoutMs have passed; the last answer.
template <class Condition>
bool eventually(Condition&& condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(std::forward<Condition>(condition), timeoutMs);
}

} // namespace qvtest
