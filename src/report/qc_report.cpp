#include "report/qc_report.hpp"
