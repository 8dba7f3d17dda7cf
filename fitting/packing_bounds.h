// Lower bounds on the bins of pack_in: no packing of its files uses fewer.
#pragma once

// The best of the bounds of the clusters (Martello and Toth's L2), of the
// entries and of the largest class of names. Its steps are counted but
// never refused by the budget: they are few, and every answer needs a
// bound; go_on may still end it early, with a weaker bound.
int lower_bound_of_input();
