/*
 * Keeps a single linear program in CLP: lp_start replaces it, lp_add_column and lp_set_demand
 * change it, and lp_solve minimises the sum of its columns before the duals and values are read.
 */
#include <ClpSimplex.hpp>

#include <memory>

#include "fitting/lp_master.h"

namespace {

std::unique_ptr<ClpSimplex> model;

}  // namespace

void lp_start(int rows, const double* demand) {
    model = std::make_unique<ClpSimplex>();
    model->setLogLevel(0);
    model->setOptimizationDirection(1);
    std::vector<double> upper(static_cast<size_t>(rows), COIN_DBL_MAX);
    model->addRows(rows, demand, upper.data(), nullptr, nullptr, nullptr);
}

void lp_set_demand(int row, double demand) {
    model->setRowLower(row, demand);
}

void lp_add_column(int count, const int* rows, const double* values) {
    model->addColumn(count, rows, values, 0.0, COIN_DBL_MAX, 1.0);
}

int lp_column_count() {
    return model->numberColumns();
}

lp_result lp_solve(int iteration_limit) {
    model->setMaximumIterations(iteration_limit);
    // A column added after a solve can stay at 0, so the old solution remains a feasible start for
    // the primal simplex.
    model->primal();
    return {model->status() == 0, model->objectiveValue(), model->numberIterations()};
}

double lp_dual(int row) {
    return model->dualRowSolution()[row];
}

double lp_value(int column) {
    return model->primalColumnSolution()[column];
}

long lp_steps(long iterations) {
    long rows = model->numberRows(), columns = model->numberColumns();
    // 100 rows, 200 columns and 10 iterations give 100000 + 12000 + 290000 = 402000 steps.
    return 100000 + 60 * columns + iterations * (250 * rows + 20 * columns);
}
