/*
 * Turns a caught exception into the report to show for it, rethrowing it so that the handlers can
 * tell its type. Message, detail and unwritten output are joined in that order, with line endings
 * that differ by type.
 */
#include "options/FailureReport.h"

#include <new>

#include "gridwain/errors.h"

namespace gridwain {

namespace {

// What follows a failure's message: where and why, and the file output it kept from
// being written.
std::string afterMessage(const Error& error) {
  // Stays empty when the error has neither a detail nor an unwritten output, so callers can add it
  // unconditionally.
  std::string text;
  if (std::string detail = error.detail(); !detail.empty()) text += detail + "\n";
  if (const std::string& unwritten = error.context().unwritten; !unwritten.empty())
    text += "gridwain: nothing was written to " + unwritten + "\n";
  return text;
}

}  // namespace

// `thrown` must not be null, as std::rethrow_exception requires. The first matching handler wins,
// so a derived type has to precede its base: std::bad_alloc before std::exception.
FailureReport reportFailure(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const UsageError& error) {
    return {"gridwain: error: " + std::string(error.what()) + "\n", 2, true};
  } catch (const InvalidOptionValue& error) {
    return {std::string(error.what()) + "\n\n"};
  } catch (const SheetNotFoundException& error) {
    return {std::string(error.what()) + "\n" + afterMessage(error) +
            (error.requestedByName() ? "" : "\n")};
  } catch (const XlsxException& error) {
    return {std::string(error.what()) + "\n" + afterMessage(error) + "\n"};
  } catch (const Error& error) {
    return {"gridwain: " + std::string(error.what()) + "\n" + afterMessage(error)};
  } catch (const std::bad_alloc&) {
    return {"gridwain: out of memory\n", 1, false, false};
  } catch (const std::exception& error) {
    return {"gridwain: " + std::string(error.what()) + "\n", 1, false, false};
  } catch (...) {
    return {"gridwain: unexpected failure\n", 1, false, false};
  }
}

}  // namespace gridwain
