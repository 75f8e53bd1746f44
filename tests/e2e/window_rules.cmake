qelm_add_e2e_test(e2e.window_rules test_window_rules.py TIMEOUT 240)
