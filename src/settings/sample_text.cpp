#include "settings/scrolling_pane.h"

// Our own prose; its only purpose is to be much taller than its scroll view.
// Three paragraphs, one to a line.
#define PAGROVE_SAMPLE_BLOCK \
    "On the morning the ferry stopped running, Ada Pellworth walked the long way round the bay and " \
    "counted the boats that still had their lamps lit. There were eleven. She wrote the number in " \
    "the margin of her ledger, under the column her father had headed “Things worth knowing,” and " \
    "then, since the wind was picking up, she went inside the chandlery to wait for the tide. The " \
    "shop smelled of tar and wet rope. Old Brannock was asleep behind the counter with a tin of " \
    "biscuits on his lap, and the radio on the shelf was murmuring the shipping forecast to nobody " \
    "at all. Ada didn’t wake him. She knew where the kettle was, and the tea, and the chipped blue " \
    "mug.\n" \
    "When Brannock woke, he looked at her the way he looked at weather: patiently, and with the " \
    "suspicion that it would change. “You’re early,” he said. She told him the ferry had stopped. He " \
    "nodded as if he had arranged it himself. “Then you’ll be wanting the skiff,” he said, and " \
    "reached under the counter for a key on a length of green string. It was not a question.\n" \
    "The skiff was older than both of them and leaked in two places, which Brannock described in " \
    "detail while she bailed. Past the breakwater the water turned the colour of slate, and the town " \
    "shrank to a row of pale roofs and a spire. Ada rowed; Brannock steered and didn’t stop talking. " \
    "He talked about his niece, the cost of diesel, a gull that had once stolen a sandwich from his " \
    "hand — bread, cheese, pickle and all — and the island they were heading for, “the Hollow,” " \
    "which he hadn’t visited in thirty years."

// Nine copies, one empty line between them, no line break at the end.
const std::string_view kScrollingSampleText =
    PAGROVE_SAMPLE_BLOCK "\n\n" PAGROVE_SAMPLE_BLOCK "\n\n" PAGROVE_SAMPLE_BLOCK "\n\n"
    PAGROVE_SAMPLE_BLOCK "\n\n" PAGROVE_SAMPLE_BLOCK "\n\n" PAGROVE_SAMPLE_BLOCK "\n\n"
    PAGROVE_SAMPLE_BLOCK "\n\n" PAGROVE_SAMPLE_BLOCK "\n\n" PAGROVE_SAMPLE_BLOCK;

#undef PAGROVE_SAMPLE_BLOCK
