// Small builders of TP2 abstract syntax for the installer's tests.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "common/run.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp_test {

using namespace orvan::tp;

inline expr_ptr leaf(std::string text) {
  return std::make_shared<const tp_expr>(tp_expr{expr_leaf{std::move(text)}});
}
inline expr_ptr op(binop o, expr_ptr l, expr_ptr r) {
  return std::make_shared<const tp_expr>(tp_expr{expr_binary{o, std::move(l), std::move(r)}});
}
// The trailing underscore is needed because `not` is a reserved operator word in C++.
inline expr_ptr not_(expr_ptr e) {
  return std::make_shared<const tp_expr>(tp_expr{expr_not{std::move(e)}});
}

inline dlg::text_ref lit(std::string text, std::string sound = "") {
  // Both pairs get the same text and sound, so the arguments are copied; moving them into the
  // first pair could leave the second empty.
  return dlg::Literal{tlk::literal_text{text, sound, text, sound}};
}

template <typename P>
predicate_ptr pred(P p) {
  return std::make_shared<const tp_predicate>(tp_predicate{std::move(p)});
}

template <typename A>
tp_action act(A a) {
  return tp_action{std::move(a)};
}

// An action environment over an empty game, for the functions that take one.
struct bare_env {
  orvan::run run;
  load::game game;
  tra::translations translations;
  operations ops;
  installer_state state;
  tp_file script;
  // Stays below the members it is built from: members are initialised in declaration order.
  tp_env env{game, translations, ops, state, "test.tp2", script};
  bare_env() { game.run = &run; }
  // A copy's game.run would still point at the source's run, so copying is deleted, which also
  // rules out implicit moves.
  bare_env(const bare_env&) = delete;
  bare_env& operator=(const bare_env&) = delete;
};

}  // namespace orvan::tp_test
