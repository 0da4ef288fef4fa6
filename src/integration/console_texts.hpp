#pragma once
// The console texts of the HPLC/General integration workflow.

#include <iostream>

namespace elutra::integration {

// What the workflow does and which keys the analysis windows take.
void display_introduction_message(std::ostream& out = std::cout);
// Heads the per-group window prompts of hand_window_params.
void window_instructions(std::ostream& out = std::cout);

}  // namespace elutra::integration
