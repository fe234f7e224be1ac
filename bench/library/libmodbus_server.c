/* The benchmark's slave: a plain libmodbus modbus/TCP server on 127.0.0.1, one client at a time,
 * 1000 holding registers holding their own address. */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: libmodbus_server PORT\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", atoi(argv[1]));
    modbus_mapping_t* map = modbus_mapping_new(1000, 1000, 1000, 1000);
    if (!ctx || !map)
        return 1;
    for (int i = 0; i < 1000; ++i)
        map->tab_registers[i] = (uint16_t)i;
    int server = modbus_tcp_listen(ctx, 4);
    if (server < 0) {
        fprintf(stderr, "listen: %s\n", modbus_strerror(errno));
        return 1;
    }
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        if (modbus_tcp_accept(ctx, &server) < 0)
            continue;
        for (;;) {
            int n = modbus_receive(ctx, query);
            if (n > 0)
                modbus_reply(ctx, query, n, map);
            else if (n < 0)
                break; /* client gone */
        }
        close(modbus_get_socket(ctx));
        modbus_set_socket(ctx, -1);
    }
}
