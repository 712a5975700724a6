// The one catch list: what each kind of failure shows and how the run ends, and which
// failures the tests and fuzzers accept as clean refusals.
#include "options/FailureReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "gridwain/errors.h"

namespace gridwain {
namespace {

// A failure to raise and the report it must give.
struct ReportCase {
  const char* name;
  // Throws when called, so the table can hold failures of unrelated types, even one that is not an
  // exception class.
  std::function<void()> raise;
  FailureReport expected;
};

// Passes each failure to reportFailure as an exception_ptr, the way a catch-all handler would.
TEST(FailureReportTest, MapsEveryKindToItsTextAndStatus) {
  // The report's values are text, exit status, usage and expected. Only the usage error ends with
  // status 2; the last three kinds are faults, so expected is false. Some texts end with a blank
  // line and some do not: a missing sheet name ends in one newline, a missing sheet part in two.
  const ReportCase cases[] = {
      {"usage",
       [] { throw UsageError("unrecognized option '-z'"); },
       {"gridwain: error: unrecognized option '-z'\n", 2, true, true}},
      {"option value",
       [] { throw InvalidOptionValue("error: invalid quoting"); },
       {"error: invalid quoting\n\n", 1, false, true}},
      {"sheet name",
       [] { throw SheetNotFoundException::named("Totals"); },
       {"Sheet 'Totals' not found\n", 1, false, true}},
      {"sheet part",
       [] { throw SheetNotFoundException("Sheet 2 not found"); },
       {"Sheet 2 not found\n\n", 1, false, true}},
      {"error kind",
       [] { throw XlsxValueError("Sheet with index 9 not found or can't be handled"); },
       {"Sheet with index 9 not found or can't be handled\n\n", 1, false, true}},
      {"other failure",
       [] { throw XmlError("not well-formed", {.part = "xl/workbook.xml"}); },
       {"gridwain: xl/workbook.xml: not well-formed\n", 1, false, true}},
      {"input",
       [] { throw InputError("standard input: cannot read"); },
       {"gridwain: standard input: cannot read\n", 1, false, true}},
      {"memory", [] { throw std::bad_alloc(); }, {"gridwain: out of memory\n", 1, false, false}},
      {"fault", [] { throw std::out_of_range("vector"); }, {"gridwain: vector\n", 1, false, false}},
      {"not an exception", [] { throw 7; }, {"gridwain: unexpected failure\n", 1, false, false}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::exception_ptr thrown;
    try {
      // Must throw, or `thrown` stays null and the assertion below stops the test.
      c.raise();
    } catch (...) {
      // The catch-all is needed for the case that throws an int.
      thrown = std::current_exception();
    }
    ASSERT_TRUE(thrown);
    FailureReport report = reportFailure(thrown);
    EXPECT_EQ(report.text, c.expected.text);
    EXPECT_EQ(report.status, c.expected.status);
    EXPECT_EQ(report.usage, c.expected.usage);
    EXPECT_EQ(report.expected, c.expected.expected);
  }
}

// Returns nothing when the call succeeds and a report when it throws a gridwain error. Other
// exceptions pass through unchanged, so a fault still fails the test or fuzzer that calls it.
TEST(FailureReportTest, OnlyGridwainErrorsAreCleanRefusals) {
  EXPECT_EQ(refusedCleanly([] {}), std::nullopt);
  std::optional<FailureReport> refused = refusedCleanly([] { throw DataError("bad value"); });
  // Stops here if there is no report, since the next line reads it.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text, "gridwain: bad value\n");
  EXPECT_THROW(refusedCleanly([] { throw std::logic_error("fault"); }), std::logic_error);
  EXPECT_THROW(refusedCleanly([] { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
}  // namespace gridwain
