#include "qc/qc_results.hpp"
