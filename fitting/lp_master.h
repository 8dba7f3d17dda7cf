// The master linear program of the solver's column generation: the fewest
// bins, as a sum of columns of x >= 0, each a set of files that one bin
// holds, such that every row (a kind of file) is covered at least its
// demand. One program at a time. Built on COIN-OR CLP or on GLPK, as the
// build chose (VELMORA_LP).
#pragma once

// A new program of `rows` rows and no column.
void lp_start(int rows, const double* demand);
void lp_set_demand(int row, double demand);
// A column of cost 1: how many files of each listed row it holds.
void lp_add_column(int count, const int* rows, const double* values);
int lp_column_count();

struct lp_result {
    bool optimal;     // false: the iteration limit came first, or no answer
    double objective;
    long iterations;  // the simplex's own, done by this call
};

// Solves from the last basis, within `iteration_limit` iterations.
lp_result lp_solve(int iteration_limit);
// The solver's steps of work for a solve of that many iterations of the
// program as it stands, in the steps of the rest of the grouping (about a
// nanosecond each): what such a solve costs at most, or nearly, on this
// kind of machine. A solve passes over the columns and again for each
// iteration, and over the rows of the basis for each iteration.
long lp_steps(long iterations);
// After an optimal solve: the row duals, and a column's value.
double lp_dual(int row);
double lp_value(int column);
