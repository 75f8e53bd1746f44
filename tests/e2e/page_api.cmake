qelm_add_e2e_test(e2e.page_api test_page_api.py TIMEOUT 180)
