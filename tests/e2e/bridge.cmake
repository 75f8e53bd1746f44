qelm_add_e2e_test(e2e.bridge test_bridge.py TIMEOUT 180)
