/*
 * Keeps a single linear program in GLPK, minimising the sum of its columns while each row reaches
 * its demand. lp_start must come first, since the other functions use the program it creates.
 * Callers count rows and columns from 0, so each call shifts them by one.
 */
#include <glpk.h>

#include "fitting/lp_master.h"

namespace {

glp_prob* program = nullptr;

}  // namespace

void lp_start(int rows, const double* demand) {
    // A fresh environment for every program: GLPK's simplex draws random
    // numbers from it, and the same files must always get the same solves.
    if (program)
        glp_delete_prob(program);
    // This frees whatever GLPK still holds, so the old program must be gone by now and a new one
    // is created after it.
    glp_free_env();
    program = glp_create_prob();
    glp_set_obj_dir(program, GLP_MIN);
    glp_add_rows(program, rows);
    for (int r = 0; r < rows; ++r)
        glp_set_row_bnds(program, r + 1, GLP_LO, demand[r], 0.0);
}

void lp_set_demand(int row, double demand) {
    glp_set_row_bnds(program, row + 1, GLP_LO, demand, 0.0);
}

void lp_add_column(int count, const int* rows, const double* values) {
    int j = glp_add_cols(program, 1);
    glp_set_col_bnds(program, j, GLP_LO, 0.0, 0.0);
    glp_set_obj_coef(program, j, 1.0);
    // GLPK counts from 1, and its lists too.
    int index[256 + 1];
    double value[256 + 1];
    for (int k = 0; k < count && k < 256; ++k) {
        index[k + 1] = rows[k] + 1;
        value[k + 1] = values[k];
    }
    glp_set_mat_col(program, j, count, index, value);
}

int lp_column_count() {
    return glp_get_num_cols(program);
}

lp_result lp_solve(int iteration_limit) {
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.it_lim = iteration_limit;
    // GLPK's count runs on from solve to solve, so the difference gives this call's iterations, a
    // second attempt included.
    int before = glp_get_it_cnt(program);
    int failed = glp_simplex(program, &parm);
    // The basis kept from the last solve is invalid, singular or ill-conditioned: build a new one
    // and try once more.
    if (failed == GLP_EBADB || failed == GLP_ESING || failed == GLP_ECOND) {
        glp_adv_basis(program, 0);
        failed = glp_simplex(program, &parm);
    }
    // Reaching the iteration limit makes glp_simplex return nonzero, so it counts as not optimal.
    bool optimal = failed == 0 && glp_get_status(program) == GLP_OPT;
    return {optimal, glp_get_obj_val(program), static_cast<long>(glp_get_it_cnt(program) - before)};
}

double lp_dual(int row) {
    return glp_get_row_dual(program, row + 1);
}

double lp_value(int column) {
    return glp_get_col_prim(program, column + 1);
}

long lp_steps(long iterations) {
    long rows = glp_get_num_rows(program), columns = glp_get_num_cols(program);
    return 20000 + 30 * columns + iterations * (150 * rows + 10 * columns);
}
