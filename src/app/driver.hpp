#pragma once
// The one-process program's run: the whole G, or one part of a split run.

#include "app/job_request.hpp"
#include "app/layouts/part_layout.hpp"
#include "support/console.hpp"

namespace gm {

// Runs every phase (of one part when part is on); throws gm::Error on any failure.
void run(Console& console, const JobRequest& job, PartRequest part = {});

}  // namespace gm
