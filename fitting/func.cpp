#include "fitting/func.h"

int real_clusters(int16 base_clusters, int16* misc_data) {
    int quotient = misc_data[cluster_bytes] / misc_data[unit_bytes];
    if (quotient == 1)
        return base_clusters;
    int real = base_clusters / quotient;
    if (base_clusters % quotient != 0)
        real += 1;
    return real;
}
