#include "options/FailureReport.h"

#include <new>

#include "gridwain/errors.h"

namespace gridwain {

FailureReport reportFailure(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const UsageError& error) {
    return {"gridwain: error: " + std::string(error.what()) + "\n", 2, true};
  } catch (const InvalidOptionValue& error) {
    return {std::string(error.what()) + "\n\n"};
  } catch (const SheetNotFoundException& error) {
    return {std::string(error.what()) + (error.requestedByName() ? "\n" : "\n\n")};
  } catch (const XlsxException& error) {
    return {std::string(error.what()) + "\n\n"};
  } catch (const Error& error) {
    return {"gridwain: " + std::string(error.what()) + "\n"};
  } catch (const std::bad_alloc&) {
    return {"gridwain: out of memory\n", 1, false, false};
  } catch (const std::exception& error) {
    return {"gridwain: " + std::string(error.what()) + "\n", 1, false, false};
  } catch (...) {
    return {"gridwain: unexpected failure\n", 1, false, false};
  }
}

}  // namespace gridwain
